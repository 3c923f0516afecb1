// Start of the page and the shell: first-run setup, sign-in, the side bar, screen switching,
// locking, badges, keys and the update banner.
import {
  state, t, esc, api, can, icon, modal, closeAllDialogs, dialogOpen, fail, toast, on,
} from './lib.js';

// Every screen of the program, in side-bar order. A screen is present once its module exists:
// `module` names the file (its `render(page, params)` fills the page and may return a clean-up
// function). Entries without a module are not built yet: they are neither listed nor reachable.
const SCREENS = [
  // The greeting stands in for the dashboard until the dashboard screen exists.
  { id: 'home', title: 'الرئيسية', icon: 'home', module: 'home.js' },
  { id: 'pos', title: 'البيع', icon: 'pos', perm: 'sell', key: 'F1', module: null },
  { id: 'products', title: 'المنتجات', icon: 'box', key: 'F3', module: null },
  { id: 'stock', title: 'المخزون والجرد', icon: 'layers', perm: 'stock', module: null },
  { id: 'orders', title: 'الطلبات', icon: 'truck', perm: 'orders', badge: 'newOrders', module: null },
  { id: 'customers', title: 'الزبائن والديون', icon: 'users', perm: 'customers', module: null },
  { id: 'purchases', title: 'المشتريات والموردون', icon: 'cart', perm: 'purchases', module: null },
  { id: 'expenses', title: 'المصاريف', icon: 'wallet', perm: 'expenses', module: null },
  { id: 'reports', title: 'التقارير', icon: 'chart', perm: 'reports', module: null },
  { id: 'settings', title: 'الإعدادات', icon: 'gear', module: null },
];

const screenById = (id) => SCREENS.find((s) => s.id === id);
const allowed = (s) => !!s && !!s.module && (!s.perm || can(s.perm));

const IDLE_LOCK_MS = 30 * 60 * 1000;
const TICK_MS = 60 * 1000;

const root = document.getElementById('root');
let current = 'home'; // the screen the shell opens when it is drawn
let cleanup = null;
let navigation = 0; // counts screen switches, so a slow screen cannot land on a newer one
let shellShown = false;
let lastActivity = Date.now();

// --- State -------------------------------------------------------------------------------

// Reads GET /api/state into the shared state; gives whether the program has been set up.
async function loadState() {
  const s = await api('/api/state');
  Object.assign(state, {
    user: s.user || null,
    store: s.store || {},
    perms: s.perms || [],
    session: s.session || null,
    version: s.version || '',
    update: s.update || null,
    users: s.users || [],
    lang: s.store && s.store.ui_lang === 'fr' ? 'fr' : 'ar',
  });
  const html = document.documentElement;
  html.lang = state.lang;
  // French reads left to right: with a right-to-left page its sentences would end in the wrong
  // place and the layout would read backwards.
  html.dir = state.lang === 'fr' ? 'ltr' : 'rtl';
  return !!s.setup;
}

// Shows setup, sign-in or the shell, whichever the program's state calls for.
async function start() {
  try {
    const setUp = await loadState();
    if (!setUp) drawSetup();
    else if (!state.user) drawLogin();
    else drawShell();
  } catch (err) {
    shellShown = false;
    root.innerHTML = `<div class="fatal"><h1>${esc(t('تعذّر فتح البرنامج'))}</h1>
      <p>${esc(err.message)}</p></div>`;
  }
}

// The desktop window stays hidden until the page reports that its first screen is drawn.
function tellHostReady() {
  setTimeout(() => {
    if (typeof window.appReady === 'function') window.appReady();
  }, 30);
}

// --- First-run setup ---------------------------------------------------------------------

function brand() {
  return `<div class="auth-brand"><img src="/icon.png" alt="">${esc(t('فلكورا مخزون'))}</div>`;
}

function drawSetup() {
  shellShown = false;
  root.innerHTML = `<div class="auth"><div class="auth-card setup">
    ${brand()}
    <div class="progress" aria-hidden="true"><span class="on"></span><span></span></div>
    <form class="step" data-step="1" novalidate>
      <h1>${esc(t('مرحبًا! لنجهّز متجرك'))}</h1>
      <p class="hint">${esc(t('دقيقة واحدة فقط. كل شيء يبقى على جهازك ويعمل بدون إنترنت.'))}</p>
      <label class="field"><span>${esc(t('اسم المتجر'))}</span>
        <input name="store" maxlength="80" autocomplete="off" aria-required="true"></label>
      <label class="field"><span>${esc(t('هاتف المتجر (يظهر في الوصل)'))}</span>
        <input name="phone" maxlength="30" type="tel" class="num" autocomplete="off"></label>
      <label class="field"><span>${esc(t('العنوان (يظهر في الوصل)'))}</span>
        <input name="wilaya" maxlength="120" autocomplete="off"></label>
      <div class="actions"><button type="submit" class="btn primary big">${esc(t('التالي'))}</button></div>
    </form>
    <form class="step" data-step="2" novalidate hidden>
      <h1>${esc(t('حساب صاحب المتجر'))}</h1>
      <p class="hint">${esc(t('رمز سري من 4 إلى 8 أرقام لفتح البرنامج. العمّال يأخذون حسابات خاصة بهم لاحقًا بصلاحيات أقل.'))}</p>
      <label class="field"><span>${esc(t('اسمك'))}</span>
        <input name="owner" maxlength="60" autocomplete="off"></label>
      <div class="row2">
        <label class="field"><span>${esc(t('الرمز السري'))}</span>
          <input name="pin" type="password" inputmode="numeric" maxlength="8" class="num" autocomplete="new-password"></label>
        <label class="field"><span>${esc(t('أعد كتابته'))}</span>
          <input name="pin2" type="password" inputmode="numeric" maxlength="8" class="num" autocomplete="new-password"></label>
      </div>
      <div class="err-box" role="alert" hidden></div>
      <div class="actions">
        <button type="submit" class="btn primary big">${esc(t('ابدأ'))}</button>
        <button type="button" class="btn big" data-back>${esc(t('رجوع'))}</button>
      </div>
    </form>
  </div></div>`;

  const [step1, step2] = root.querySelectorAll('form.step');
  const bars = root.querySelectorAll('.progress span');
  const errBox = step2.querySelector('.err-box');
  const name = step1.elements.store;
  const showStep = (n) => {
    step1.hidden = n !== 1;
    step2.hidden = n !== 2;
    bars[1].classList.toggle('on', n === 2);
    (n === 1 ? name : step2.elements.owner).focus();
  };
  const showError = (msg) => {
    errBox.textContent = msg;
    errBox.hidden = false;
  };

  name.addEventListener('input', () => name.classList.remove('invalid'));
  step1.addEventListener('submit', (e) => {
    e.preventDefault();
    if (!name.value.trim()) {
      name.classList.add('invalid');
      name.focus();
      return;
    }
    showStep(2);
  });
  step2.querySelector('[data-back]').addEventListener('click', () => showStep(1));
  step2.addEventListener('submit', async (e) => {
    e.preventDefault();
    errBox.hidden = true;
    const { owner, pin, pin2 } = step2.elements;
    if (!/^[0-9]{4,8}$/.test(pin.value)) return showError(t('الرمز السري من 4 إلى 8 أرقام'));
    if (pin.value !== pin2.value) return showError(t('الرمزان غير متطابقين'));
    const submit = step2.querySelector('[type=submit]');
    submit.disabled = true;
    try {
      await api('/api/setup', {
        store: name.value,
        owner: owner.value,
        pin: pin.value,
        phone: step1.elements.phone.value,
        wilaya: step1.elements.wilaya.value,
      });
      await loadState();
      drawShell();
      setTimeout(showWelcome, 300);
    } catch (err) {
      submit.disabled = false;
      showError(err.message);
    }
  });
  name.focus();
}

// After setup: how to fill the shop, naming only the screens and keys that exist.
function showWelcome() {
  const present = (id) => allowed(screenById(id));
  const ways = [
    ['products', 'واحدًا واحدًا من شاشة المنتجات'],
    ['products', 'دفعة واحدة من ملف Excel'],
    ['pos', 'بمسح باركود غير معروف في شاشة البيع'],
  ].filter(([id]) => present(id));
  const keys = [
    ['F1', 'pos', 'البيع'],
    ['F2', 'pos', 'البحث في البيع'],
    ['F3', 'products', 'المنتجات'],
    ['F9', 'pos', 'الدفع'],
  ].filter(([, id]) => present(id));
  const list = (items) => `<ul>${items.join('')}</ul>`;
  let body = `<p>${esc(t('تم إنشاء متجرك وحسابك، وكل شيء محفوظ على هذا الجهاز.'))}</p>`;
  if (ways.length) {
    body += `<p>${esc(t('أضف منتجاتك بإحدى هذه الطرق:'))}</p>`
      + list(ways.map(([, text]) => `<li>${esc(t(text))}</li>`));
  }
  if (keys.length) {
    body += `<h3>${esc(t('اختصارات لوحة المفاتيح'))}</h3>`
      + list(keys.map(([key, , text]) => `<li><kbd>${key}</kbd> ${esc(t(text))}</li>`));
  }
  const addFirst = present('products');
  const d = modal(
    t('متجرك جاهز 🎉'),
    `<div class="welcome-text">${body}</div>`,
    (addFirst ? `<button type="button" class="btn primary" data-add data-autofocus>${esc(t('أضف أول منتج'))}</button>` : '')
      + `<button type="button" class="btn" data-close${addFirst ? '' : ' data-autofocus'}>${esc(t(addFirst ? 'لاحقًا' : 'حسنًا'))}</button>`,
  );
  if (addFirst) {
    d.el.querySelector('[data-add]').addEventListener('click', () => {
      d.close();
      go('products', { newProduct: true });
    });
  }
}

// --- Sign-in -----------------------------------------------------------------------------

function drawLogin() {
  shellShown = false;
  const roleName = (u) => t(u.role === 'owner' ? 'صاحب المتجر' : 'عامل');
  let selected = state.users.length === 1 ? state.users[0].id : null;
  const keys = ['1', '2', '3', '4', '5', '6', '7', '8', '9', 'back', '0', 'ok'];
  const keyButton = (k) => {
    if (k === 'back') return `<button type="button" class="key" data-key="back" aria-label="${esc(t('امسح رقمًا'))}">⌫</button>`;
    if (k === 'ok') return `<button type="submit" class="key ok" aria-label="${esc(t('دخول'))}">✓</button>`;
    return `<button type="button" class="key" data-key="${k}">${k}</button>`;
  };
  root.innerHTML = `<div class="auth"><div class="auth-card login">
    ${brand()}
    <div class="store-title">${esc(state.store.store_name)}</div>
    <p class="hint">${esc(t('اختر حسابك واكتب رمزك السري'))}</p>
    <div class="accounts">${state.users.map((u) => `
      <button type="button" class="account" data-id="${esc(u.id)}" aria-pressed="${u.id === selected}">
        <b>${esc(u.name)}</b><small>${esc(roleName(u))}</small></button>`).join('')}
    </div>
    <form class="pin-form" novalidate>
      <input class="pin num" type="password" inputmode="numeric" maxlength="8" autocomplete="off"
        aria-label="${esc(t('الرمز السري'))}">
      <div class="err-box" role="alert" hidden></div>
      <div class="keypad">${keys.map(keyButton).join('')}</div>
    </form>
  </div></div>`;

  const form = root.querySelector('.pin-form');
  const pin = form.querySelector('.pin');
  const errBox = form.querySelector('.err-box');
  const showError = (msg) => {
    errBox.textContent = msg;
    errBox.hidden = false;
  };

  on(root, '.account', 'click', (e, btn) => {
    selected = Number(btn.dataset.id);
    for (const b of root.querySelectorAll('.account')) b.setAttribute('aria-pressed', String(b === btn));
    errBox.hidden = true;
    pin.focus();
  });
  // The keypad types into the PIN field without taking its focus.
  form.querySelector('.keypad').addEventListener('mousedown', (e) => e.preventDefault());
  on(form, '[data-key]', 'click', (e, key) => {
    const k = key.dataset.key;
    if (k === 'back') pin.value = pin.value.slice(0, -1);
    else if (pin.value.length < 8) pin.value += k;
    pin.focus();
  });
  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    errBox.hidden = true;
    if (!selected) return showError(t('اختر حسابك أولًا'));
    try {
      await api('/api/login', { id: selected, pin: pin.value });
      await loadState();
      drawShell();
    } catch (err) {
      showError(err.message);
      pin.value = '';
      pin.focus();
    }
  });
  pin.focus();
}

// --- Shell -------------------------------------------------------------------------------

function drawShell() {
  shellShown = true;
  lastActivity = Date.now();
  const entries = SCREENS.filter(allowed).map((s) => `
    <button type="button" class="nav-item" data-go="${s.id}" title="${esc(t(s.title))}">
      ${icon(s.icon)}<span class="nav-title">${esc(t(s.title))}</span>
      ${s.badge ? `<span class="badge" data-badge="${s.id}" hidden></span>` : ''}
      ${s.key ? `<kbd>${s.key}</kbd>` : ''}
    </button>`).join('');
  const up = state.update;
  root.innerHTML = `<div class="shell">
    <aside class="side">
      <div class="side-brand"><img src="/icon.png" alt=""><span>${esc(t('فلكورا مخزون'))}</span></div>
      <nav class="nav">${entries}</nav>
      <div class="side-foot"><div class="side-store">${esc(state.store.store_name)}</div>
        <div class="side-ver"><span class="n">v${esc(state.version)}</span></div></div>
    </aside>
    <div class="main">
      ${up ? `<div class="update-banner" role="status">
        <div><b>${esc(t('يوجد إصدار جديد'))}</b> <span class="n">${esc(up.version)}</span>
          ${up.notes ? `<div class="update-notes">${esc(up.notes)}</div>` : ''}</div>
        <button type="button" class="btn" data-update>${esc(t('حدّث الآن'))}</button></div>` : ''}
      <header class="top">
        <h1 id="title"></h1>
        <div id="top-extra" class="top-extra"></div>
        <span class="who">${esc(state.user.name)}</span>
        <button type="button" class="btn lock" data-lock>${icon('lock')}<span>${esc(t('قفل'))}</span></button>
      </header>
      <main id="page" class="page"></main>
    </div>
  </div>`;
  on(root.querySelector('.nav'), '[data-go]', 'click', (e, btn) => go(btn.dataset.go));
  root.querySelector('[data-lock]').addEventListener('click', lock);
  const updateBtn = root.querySelector('[data-update]');
  if (updateBtn) updateBtn.addEventListener('click', () => installUpdate(updateBtn));
  go(allowed(screenById(current)) ? current : 'home');
  refreshBadges();
}

function leaveScreen() {
  navigation++;
  const done = cleanup;
  cleanup = null;
  if (done) {
    try {
      done();
    } catch {
      // a screen that fails to tidy up must not keep the user on it
    }
  }
}

export async function go(id, params = {}) {
  const screen = screenById(id);
  if (!shellShown || !allowed(screen)) return;
  leaveScreen();
  const mine = navigation;
  current = id;
  for (const b of root.querySelectorAll('.nav-item')) b.classList.toggle('active', b.dataset.go === id);
  document.getElementById('title').textContent = t(screen.title);
  document.getElementById('top-extra').replaceChildren();
  // A fresh element, so that the listeners of the previous screen go with the old one.
  const page = document.createElement('main');
  page.id = 'page';
  page.className = id === 'pos' ? 'page tight' : 'page';
  document.getElementById('page').replaceWith(page);
  try {
    const mod = await import(`./${screen.module}`);
    if (mine !== navigation) return;
    const done = await mod.render(page, params);
    if (typeof done !== 'function') return;
    if (mine === navigation) cleanup = done;
    else done(); // the user moved on while the screen was still drawing
  } catch (err) {
    if (mine === navigation) fail(err);
  }
}
window.__go = go;

export async function refreshBadges() {
  if (!shellShown) return;
  const withBadge = SCREENS.filter((s) => s.badge && allowed(s));
  if (!withBadge.length) return;
  try {
    const counts = await api('/api/dashboard');
    for (const s of withBadge) {
      const el = root.querySelector(`[data-badge="${s.id}"]`);
      if (!el) continue;
      const n = Number(counts && counts[s.badge]) || 0;
      el.textContent = String(n);
      el.hidden = n === 0;
    }
  } catch {
    // badges are a hint: the next minute tries again
  }
}

// Back to the sign-in screen, with the server's session ended first.
async function lock() {
  try {
    await api('/api/logout', {});
  } catch (err) {
    fail(err);
    return;
  }
  leaveScreen();
  closeAllDialogs();
  await start();
}

async function installUpdate(btn) {
  const label = btn.textContent;
  btn.disabled = true;
  btn.textContent = t('جارٍ التحميل...');
  try {
    await api('/api/update/install', {});
    toast(t('سيُعاد فتح البرنامج بالإصدار الجديد'));
  } catch (err) {
    fail(err);
    btn.disabled = false;
    btn.textContent = label;
  }
}

// --- Page-wide listeners -----------------------------------------------------------------

// Any API answer 401: the server no longer knows the user, so the page forgets them too.
window.addEventListener('locked', () => {
  if (!state.user) return;
  state.user = null;
  leaveScreen();
  closeAllDialogs();
  start();
});

for (const type of ['mousemove', 'mousedown', 'keydown']) {
  window.addEventListener(type, () => { lastActivity = Date.now(); }, { capture: true, passive: true });
}

setInterval(() => {
  if (!state.user || !shellShown) return;
  // Locking for inactivity only matters when someone else could sit down at the counter.
  if (state.users.length > 1 && Date.now() - lastActivity >= IDLE_LOCK_MS) {
    lock();
    return;
  }
  refreshBadges();
}, TICK_MS);

const SCREEN_KEYS = { F1: 'pos', F3: 'products' };
window.addEventListener('keydown', (e) => {
  if (!Object.hasOwn(SCREEN_KEYS, e.key) || !state.user || !shellShown || dialogOpen()) return;
  e.preventDefault(); // not the browser's help or find bar
  go(SCREEN_KEYS[e.key]);
});

// Web links open in the user's browser, never inside the program's window.
document.addEventListener('click', (e) => {
  const link = e.target instanceof Element ? e.target.closest('a[href]') : null;
  if (!link || !link.href.startsWith('https://')) return;
  e.preventDefault();
  if (typeof window.openExternal === 'function') window.openExternal(link.href);
});

start().then(tellHostReady);
