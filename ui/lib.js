// Client library shared by the shell and every screen: the page state, translation, the API call,
// number and date formats, label tables, dialogs and notices, pictures, periods and icons.
// Nothing here touches the document when the module loads, so the formatters can be checked in Node.
import { FR } from './fr.js';
import { WILAYAS } from './wilayas.js';

export { WILAYAS };

// One state object that every screen reads; the shell fills it from GET /api/state.
export const state = {
  user: null,
  store: {},
  lang: 'ar',
  perms: [],
  session: null,
  version: '',
  update: null,
  users: [],
};

// Arabic text is its own key; French only when the dictionary knows the text.
export function t(text) {
  return state.lang === 'fr' && Object.hasOwn(FR, text) ? FR[text] : text;
}

const HTML_ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

export function esc(value) {
  return value == null ? '' : String(value).replace(/[&<>"']/g, (c) => HTML_ESCAPES[c]);
}

// Numbers are shown as isolated left-to-right runs so that signs, spaces and separators keep
// their order inside right-to-left text.
const numberSpan = (text) => `<span class="n">${esc(text)}</span>`;

// Halves away from zero, like the server; never gives -0.
function roundAway(x, decimals) {
  const abs = Math.abs(Number(x) || 0);
  // Rounding the decimal notation avoids binary artefacts such as 1.0005 * 1000 = 1000.4999...
  const r = Number(Math.round(Number(`${abs}e${decimals}`)) + `e-${decimals}`);
  return x < 0 && r !== 0 ? -r : r;
}

function groupThousands(amount) {
  const n = roundAway(amount, 0);
  const digits = String(Math.abs(n)).replace(/\B(?=(\d{3})+(?!\d))/g, ' ');
  return n < 0 ? `-${digits}` : digits;
}

export function money(amount, unit = true) {
  return numberSpan(unit ? `${groupThousands(amount)} ${t('دج')}` : groupThousands(amount));
}

export function moneyText(amount) {
  return `${groupThousands(amount)} DA`;
}

export function qty(quantity) {
  return numberSpan(String(roundAway(quantity, 3)));
}

const pad2 = (n) => String(n).padStart(2, '0');

export function dateText(ms, withTime = true) {
  if (!ms) return '—';
  const d = new Date(Number(ms));
  const day = `${pad2(d.getDate())}/${pad2(d.getMonth() + 1)}/${d.getFullYear()}`;
  return withTime ? `${day} ${pad2(d.getHours())}:${pad2(d.getMinutes())}` : day;
}

export function date(ms, withTime = true) {
  return ms ? numberSpan(dateText(ms, withTime)) : '—';
}

// Label tables: Arabic labels, translated where they are shown (t).
export const UNITS = {
  piece: 'قطعة', kg: 'كغ', g: 'غ', l: 'لتر', m: 'متر', box: 'علبة', pack: 'حزمة',
};

export function unitName(code) {
  return Object.hasOwn(UNITS, code) ? t(UNITS[code]) : code;
}

export const PAY = {
  cash: 'نقدًا', ccp: 'CCP / بريدي موب', card: 'بطاقة', cheque: 'صك', cod: 'دفع عند الاستلام',
};

export const STATUS = {
  new: 'جديد', confirmed: 'مؤكد', shipped: 'تم الشحن', delivered: 'تم التسليم',
  returned: 'مرتجع', cancelled: 'ملغى',
};

export const SOURCE = {
  manual: 'يدوي', pages: 'Velkora Pages', agent: 'Velkora Agent', marketplace: 'Marketplace',
  other: 'تطبيق آخر', pos: 'الصندوق', order: 'طلب',
};

// Stock movement reasons, as the server records them.
export const REASON = {
  opening: 'رصيد أول', sale: 'بيع', return: 'إرجاع', purchase: 'شراء', adjust: 'تعديل',
  loss: 'ضياع', damage: 'تالف', gift: 'هدية', in: 'إدخال', count: 'جرد',
  order_ship: 'شحن طلب', order_return: 'طلب مرتجع', void: 'إلغاء بيع',
};

function validWilaya(code) {
  const n = Number(code);
  return Number.isInteger(n) && n >= 1 && n <= WILAYAS.length ? n : 0;
}

export function wilayaName(code) {
  const n = validWilaya(code);
  return n ? `${pad2(n)} - ${WILAYAS[n - 1]}` : '';
}

export function wilayaOptions(selected) {
  const chosen = validWilaya(selected);
  const option = (value, text) =>
    `<option value="${value}"${value === chosen ? ' selected' : ''}>${esc(text)}</option>`;
  return option(0, '—') + WILAYAS.map((_, i) => option(i + 1, wilayaName(i + 1))).join('');
}

export function can(perm) {
  const u = state.user;
  return !!u && (u.role === 'owner' || !!(u.perms && u.perms[perm]));
}

// One call of the JSON API. Writes always carry a JSON body: the server refuses any other.
export async function api(path, body, method) {
  const hasBody = body !== undefined && body !== null;
  const verb = method || (hasBody ? 'POST' : 'GET');
  const init = { method: verb, headers: {} };
  if (hasBody || verb !== 'GET') {
    init.headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(hasBody ? body : {});
  }
  let res;
  try {
    res = await fetch(path, init);
  } catch {
    throw new Error(t('حدث خطأ. أعد المحاولة.'));
  }
  let data = null;
  try {
    data = await res.json();
  } catch {
    data = null;
  }
  if (res.status === 401 && path !== '/api/login') window.dispatchEvent(new Event('locked'));
  if (!res.ok) throw new Error((data && data.error) || t('حدث خطأ. أعد المحاولة.'));
  return data;
}

export function qs(params) {
  const q = new URLSearchParams();
  for (const [k, v] of Object.entries(params || {})) {
    if (v !== '' && v != null) q.append(k, v);
  }
  return `?${q}`;
}

export function toast(message, error = false) {
  const box = document.getElementById('toasts');
  const el = document.createElement('div');
  el.className = error ? 'toast err' : 'toast';
  el.textContent = message;
  box.append(el);
  setTimeout(() => el.remove(), error ? 6000 : 3200);
}

export function fail(err) {
  toast((err && err.message) || String(err), true);
}

export function on(root, selector, event, handler) {
  root.addEventListener(event, (e) => {
    const el = e.target instanceof Element ? e.target.closest(selector) : null;
    if (el && root.contains(el)) handler(e, el);
  });
}

// Dialogs are kept in a stack so that Escape closes only the one on top.
const dialogs = [];
let listening = false;

export function dialogOpen() {
  return dialogs.length > 0;
}

function onDialogKey(e) {
  if (e.key !== 'Escape' || !dialogs.length) return;
  e.preventDefault();
  e.stopPropagation();
  dialogs[dialogs.length - 1].close();
}

const fill = (el, content) => {
  if (content instanceof Node) el.replaceChildren(content);
  else el.innerHTML = content ?? '';
};

// size: '' (560 px), 'wide' (860 px) or 'xwide' (1100 px).
// Elements marked data-close close the dialog; data-autofocus takes the focus on opening.
export function modal(title, body, footer, size = '', onClose) {
  if (!listening) {
    // Ahead of every other key handler, so that Escape never reaches the screen underneath.
    window.addEventListener('keydown', onDialogKey, true);
    listening = true;
  }
  const back = document.createElement('div');
  back.className = 'modal-back';
  back.innerHTML = `<div class="modal ${esc(size)}" role="dialog" aria-modal="true">
    <div class="modal-head"><h2></h2><button type="button" class="icon-btn" data-close aria-label="${esc(t('إغلاق'))}">×</button></div>
    <div class="modal-body"></div>
    <div class="modal-foot"></div>
  </div>`;
  const el = back.firstElementChild;
  el.querySelector('h2').textContent = title;
  fill(el.querySelector('.modal-body'), body);
  const foot = el.querySelector('.modal-foot');
  fill(foot, footer);
  foot.hidden = !foot.childElementCount;
  const before = document.activeElement;
  let closed = false;
  const entry = {
    close() {
      if (closed) return;
      closed = true;
      back.remove();
      dialogs.splice(dialogs.indexOf(entry), 1);
      // Give the focus back to where it was (the scan box of the counter, say).
      if (before && before.isConnected) before.focus();
      if (onClose) onClose();
    },
  };
  back.addEventListener('mousedown', (e) => {
    if (e.target === back) entry.close();
  });
  on(el, '[data-close]', 'click', () => entry.close());
  dialogs.push(entry);
  document.getElementById('modal-root').append(back);
  const first = el.querySelector('[data-autofocus], [autofocus]')
    || el.querySelector('.modal-body input:not([type=checkbox]):not([type=hidden]):not([type=radio]), .modal-body select');
  if (first) first.focus();
  return { el, close: entry.close };
}

export function closeAllDialogs() {
  while (dialogs.length) dialogs[dialogs.length - 1].close();
}

export function confirmBox(text, { ok = 'تأكيد', danger = false } = {}) {
  return new Promise((resolve) => {
    let answer = false;
    const d = modal(
      t('تأكيد'),
      `<p class="confirm-text">${esc(text)}</p>`,
      `<button type="button" class="btn ${danger ? 'danger' : 'primary'}" data-ok data-autofocus>${esc(t(ok))}</button>
       <button type="button" class="btn" data-close>${esc(t('رجوع'))}</button>`,
      '',
      () => resolve(answer),
    );
    d.el.querySelector('[data-ok]').addEventListener('click', () => {
      answer = true;
      d.close();
    });
  });
}

export function promptBox(title, { label = '', value = '', type = 'text', ok = 'حفظ' } = {}) {
  return new Promise((resolve) => {
    let answer = null;
    const d = modal(
      title,
      `<form class="prompt"><label class="field"><span>${esc(label)}</span>
        <input type="${esc(type)}" name="value" value="${esc(value)}"></label></form>`,
      `<button type="button" class="btn primary" data-ok>${esc(t(ok))}</button>
       <button type="button" class="btn" data-close>${esc(t('رجوع'))}</button>`,
      '',
      () => resolve(answer),
    );
    const input = d.el.querySelector('input');
    const confirm = () => {
      answer = input.value;
      d.close();
    };
    d.el.querySelector('form').addEventListener('submit', (e) => {
      e.preventDefault();
      confirm();
    });
    d.el.querySelector('[data-ok]').addEventListener('click', confirm);
  });
}

// Named fields as an object: check boxes as flags, number fields (and fields marked data-num)
// as numbers with empty as 0, everything else as trimmed text. Only the chosen radio counts.
export function formData(root) {
  const out = {};
  for (const el of root.querySelectorAll('input[name], select[name], textarea[name]')) {
    if (el.type === 'checkbox') out[el.name] = el.checked;
    else if (el.type === 'radio') {
      if (el.checked) out[el.name] = el.value;
    } else if (el.type === 'number' || 'num' in el.dataset) {
      const n = Number(el.value.trim());
      out[el.name] = Number.isFinite(n) ? n : 0;
    } else out[el.name] = el.value.trim();
  }
  return out;
}

export function fileToDataURL(file) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result);
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(file);
  });
}

export async function fileToBase64(file) {
  const url = await fileToDataURL(file);
  return url.slice(url.indexOf(',') + 1);
}

// Scales a picture down (never up) so that its longer side is at most max pixels.
export async function shrinkImage(file, max = 900) {
  const url = URL.createObjectURL(file);
  try {
    const img = new Image();
    img.src = url;
    await img.decode();
    const scale = Math.min(1, max / Math.max(img.naturalWidth, img.naturalHeight));
    const canvas = document.createElement('canvas');
    canvas.width = Math.max(1, Math.round(img.naturalWidth * scale));
    canvas.height = Math.max(1, Math.round(img.naturalHeight * scale));
    const ctx = canvas.getContext('2d');
    // JPEG has no transparency: give transparent pictures a white ground instead of black.
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    ctx.drawImage(img, 0, 0, canvas.width, canvas.height);
    return canvas.toDataURL('image/jpeg', 0.85);
  } finally {
    URL.revokeObjectURL(url);
  }
}

export function debounce(fn, delay = 200) {
  let timer;
  return (...args) => {
    clearTimeout(timer);
    timer = setTimeout(() => fn(...args), delay);
  };
}

// Periods of reports and lists, in the order of their choice list.
export const RANGES = [
  ['today', 'اليوم'],
  ['yesterday', 'أمس'],
  ['week', 'آخر 7 أيام'],
  ['month', 'هذا الشهر'],
  ['lastmonth', 'الشهر الماضي'],
  ['year', 'هذه السنة'],
  ['all', 'الكل'],
];

export function rangeInput(id, preset = 'today') {
  const options = RANGES.map(([key, label]) =>
    `<option value="${key}"${key === preset ? ' selected' : ''}>${esc(t(label))}</option>`).join('');
  return `<select id="${esc(id)}" class="range">${options}</select>`;
}

const DAY = 86400000;

// Half-open span [from, to) in milliseconds, in local time. `now` is for tests.
export function rangeOf(key, now = new Date()) {
  const y = now.getFullYear();
  const m = now.getMonth();
  const midnight = (dayOffset) => new Date(y, m, now.getDate() + dayOffset).getTime();
  const tomorrow = midnight(1);
  switch (key) {
    case 'yesterday': return { from: midnight(-1), to: midnight(0) };
    case 'week': return { from: midnight(-6), to: tomorrow };
    case 'month': return { from: new Date(y, m, 1).getTime(), to: tomorrow };
    case 'lastmonth': return { from: new Date(y, m - 1, 1).getTime(), to: new Date(y, m, 1).getTime() };
    case 'year': return { from: new Date(y, 0, 1).getTime(), to: tomorrow };
    case 'all': return { from: 1, to: midnight(0) + 3650 * DAY };
    default: return { from: midnight(0), to: tomorrow };
  }
}

// Line icons on a 24-unit square, drawn in the current text colour.
const ICONS = {
  home: '<path d="M3 10.5 12 3l9 7.5"/><path d="M5 9.5V20h5v-6h4v6h5V9.5"/>',
  pos: '<rect x="3" y="4" width="18" height="12" rx="2"/><path d="M7 20h10M12 16v4M7 8h6M7 12h3"/>',
  box: '<path d="M21 8 12 3 3 8v8l9 5 9-5z"/><path d="M3 8l9 5 9-5M12 13v8"/>',
  layers: '<path d="M12 3 2 8l10 5 10-5z"/><path d="M2 13l10 5 10-5"/><path d="M2 17.5 12 22l10-4.5" opacity=".6"/>',
  truck: '<path d="M2 6h11v10H2zM13 9h4l4 4v3h-8z"/><circle cx="6" cy="18" r="2"/><circle cx="17" cy="18" r="2"/>',
  users: '<circle cx="9" cy="8" r="3.5"/><path d="M2.5 20c.6-3.6 3.3-5.5 6.5-5.5s5.9 1.9 6.5 5.5"/><path d="M16 4.7a3.5 3.5 0 0 1 0 6.6M18 14.8c2 .7 3.2 2.4 3.5 5.2"/>',
  cart: '<path d="M2 3h3l2.4 12h11.1L21 7H6.2"/><circle cx="9" cy="19.5" r="1.5"/><circle cx="17" cy="19.5" r="1.5"/>',
  wallet: '<path d="M3 7a2 2 0 0 1 2-2h13v4"/><path d="M3 7v11a2 2 0 0 0 2 2h15V9H5a2 2 0 0 1-2-2z"/><circle cx="16.5" cy="14.5" r="1.2"/>',
  chart: '<path d="M3 3v18h18"/><path d="M7 16v-4M11.5 16V8M16 16v-6M20.5 16V5"/>',
  gear: '<circle cx="12" cy="12" r="3"/><path d="M19.4 15a1.7 1.7 0 0 0 .3 1.8l.1.1a2 2 0 1 1-2.8 2.8l-.1-.1a1.7 1.7 0 0 0-1.8-.3 1.7 1.7 0 0 0-1 1.5V21a2 2 0 1 1-4 0v-.1a1.7 1.7 0 0 0-1.1-1.5 1.7 1.7 0 0 0-1.8.3l-.1.1a2 2 0 1 1-2.8-2.8l.1-.1a1.7 1.7 0 0 0 .3-1.8 1.7 1.7 0 0 0-1.5-1H3a2 2 0 1 1 0-4h.1a1.7 1.7 0 0 0 1.5-1.1 1.7 1.7 0 0 0-.3-1.8l-.1-.1a2 2 0 1 1 2.8-2.8l.1.1a1.7 1.7 0 0 0 1.8.3H9a1.7 1.7 0 0 0 1-1.5V3a2 2 0 1 1 4 0v.1a1.7 1.7 0 0 0 1 1.5 1.7 1.7 0 0 0 1.8-.3l.1-.1a2 2 0 1 1 2.8 2.8l-.1.1a1.7 1.7 0 0 0-.3 1.8V9a1.7 1.7 0 0 0 1.5 1H21a2 2 0 1 1 0 4h-.1a1.7 1.7 0 0 0-1.5 1z"/>',
  search: '<circle cx="11" cy="11" r="7"/><path d="m20 20-4-4"/>',
  lock: '<rect x="4.5" y="10.5" width="15" height="10" rx="2"/><path d="M8 10.5V7a4 4 0 0 1 8 0v3.5M12 14.5v2.5"/>',
  receipt: '<path d="M5 3h14v18l-2.3-1.5L14.3 21 12 19.5 9.7 21l-2.4-1.5L5 21z"/><path d="M8.5 8h7M8.5 12h7M8.5 16h4"/>',
  plus: '<path d="M12 5v14M5 12h14"/>',
  print: '<path d="M7 9V3h10v6"/><rect x="3" y="9" width="18" height="8" rx="2"/><path d="M7 14h10v7H7z"/>',
  barcode: '<path d="M4 5v14M7 5v14M10.5 5v14M13 5v14M17 5v14M20 5v14"/>',
  excel: '<path d="M14 3H6a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V9z"/><path d="M14 3v6h6M9 13l5 5M14 13l-5 5"/>',
};

export function icon(name) {
  if (!Object.hasOwn(ICONS, name)) return '';
  return `<svg class="ic" viewBox="0 0 24 24" width="20" height="20" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">${ICONS[name]}</svg>`;
}

export function itemName(row) {
  const name = esc(row.name);
  return row.label ? `${name} - <span class="muted">${esc(row.label)}</span>` : name;
}
