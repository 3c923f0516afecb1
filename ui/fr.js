// French translation of the interface. The Arabic text is the key; a text without an entry is
// shown in Arabic. Grouped by screen: each screen adds its own group.
export const FR = {
  // Navigation
  'فلكورا مخزون': 'Velkora Stock',
  'الرئيسية': 'Accueil',
  'البيع': 'Caisse',
  'المنتجات': 'Produits',
  'المخزون والجرد': 'Stock et inventaire',
  'الطلبات': 'Commandes',
  'الزبائن والديون': 'Clients et dettes',
  'المشتريات والموردون': 'Achats et fournisseurs',
  'المصاريف': 'Dépenses',
  'التقارير': 'Rapports',
  'الإعدادات': 'Paramètres',

  // Common words
  'دج': 'DA',
  'تأكيد': 'Confirmer',
  'رجوع': 'Retour',
  'حفظ': 'Enregistrer',
  'إغلاق': 'Fermer',
  'حدث خطأ. أعد المحاولة.': 'Une erreur est survenue. Réessayez.',
  'تعذّر فتح البرنامج': "Impossible d'ouvrir le programme",
  'صاحب المتجر': 'Propriétaire',
  'عامل': 'Employé',

  // Shell
  'قفل': 'Verrouiller',
  'يوجد إصدار جديد': 'Nouvelle version disponible',
  'حدّث الآن': 'Mettre à jour',
  'جارٍ التحميل...': 'Téléchargement...',
  'سيُعاد فتح البرنامج بالإصدار الجديد': 'Le programme va redémarrer avec la nouvelle version',

  // Dates and periods
  'اليوم': "Aujourd'hui",
  'أمس': 'Hier',
  'آخر 7 أيام': '7 derniers jours',
  'هذا الشهر': 'Ce mois-ci',
  'الشهر الماضي': 'Le mois dernier',
  'هذه السنة': 'Cette année',
  'الكل': 'Tout',

  // Units
  'قطعة': 'Pièce',
  'كغ': 'kg',
  'غ': 'g',
  'لتر': 'L',
  'متر': 'm',
  'علبة': 'Boîte',
  'حزمة': 'Paquet',

  // Payments
  'نقدًا': 'Espèces',
  'CCP / بريدي موب': 'CCP / BaridiMob',
  'بطاقة': 'Carte',
  'صك': 'Chèque',
  'دفع عند الاستلام': 'Paiement à la livraison',

  // Order statuses
  'جديد': 'Nouvelle',
  'مؤكد': 'Confirmée',
  'تم الشحن': 'Expédiée',
  'تم التسليم': 'Livrée',
  'مرتجع': 'Retournée',
  'ملغى': 'Annulée',

  // Sources and stock movement reasons
  'يدوي': 'Manuelle',
  'تطبيق آخر': 'Autre application',
  'الصندوق': 'Caisse',
  'طلب': 'Commande',
  'رصيد أول': 'Stock initial',
  'بيع': 'Vente',
  'إرجاع': 'Retour',
  'شراء': 'Achat',
  'تعديل': 'Ajustement',
  'ضياع': 'Perte',
  'تالف': 'Endommagé',
  'هدية': 'Cadeau',
  'إدخال': 'Entrée',
  'جرد': 'Inventaire',
  'شحن طلب': 'Expédition de commande',
  'طلب مرتجع': 'Commande retournée',
  'إلغاء بيع': 'Annulation de vente',

  // Setup and sign-in
  'مرحبًا! لنجهّز متجرك': 'Bienvenue ! Préparons votre boutique',
  'دقيقة واحدة فقط. كل شيء يبقى على جهازك ويعمل بدون إنترنت.':
    'Une minute suffit. Tout reste sur votre ordinateur et fonctionne sans Internet.',
  'اسم المتجر': 'Nom de la boutique',
  'هاتف المتجر (يظهر في الوصل)': 'Téléphone de la boutique (imprimé sur le ticket)',
  'العنوان (يظهر في الوصل)': 'Adresse (imprimée sur le ticket)',
  'التالي': 'Suivant',
  'حساب صاحب المتجر': 'Compte du propriétaire',
  'رمز سري من 4 إلى 8 أرقام لفتح البرنامج. العمّال يأخذون حسابات خاصة بهم لاحقًا بصلاحيات أقل.':
    'Un code secret de 4 à 8 chiffres pour ouvrir le programme. Les employés auront plus tard leurs propres comptes, avec moins de droits.',
  'اسمك': 'Votre nom',
  'الرمز السري': 'Code secret',
  'أعد كتابته': 'Retapez-le',
  'ابدأ': 'Commencer',
  'الرمز السري من 4 إلى 8 أرقام': 'Le code secret compte de 4 à 8 chiffres',
  'الرمزان غير متطابقين': 'Les deux codes ne correspondent pas',
  'متجرك جاهز 🎉': 'Votre boutique est prête 🎉',
  'تم إنشاء متجرك وحسابك، وكل شيء محفوظ على هذا الجهاز.':
    'Votre boutique et votre compte sont créés, et tout est enregistré sur cet ordinateur.',
  'أضف منتجاتك بإحدى هذه الطرق:': "Ajoutez vos produits de l'une de ces façons :",
  'واحدًا واحدًا من شاشة المنتجات': "Un par un, depuis l'écran Produits",
  'دفعة واحدة من ملف Excel': "Tous d'un coup, depuis un fichier Excel",
  'بمسح باركود غير معروف في شاشة البيع': 'En scannant un code-barres inconnu à la caisse',
  'اختصارات لوحة المفاتيح': 'Raccourcis clavier',
  'البحث في البيع': 'Recherche à la caisse',
  'الدفع': 'Paiement',
  'أضف أول منتج': 'Ajouter le premier produit',
  'لاحقًا': 'Plus tard',
  'حسنًا': "D'accord",
  'اختر حسابك واكتب رمزك السري': 'Choisissez votre compte et tapez votre code secret',
  'اختر حسابك أولًا': "Choisissez d'abord votre compte",
  'امسح رقمًا': 'Effacer un chiffre',
  'دخول': 'Entrer',

  // Home
  'مرحبًا': 'Bonjour',
};
