// The client library's formatters and tables, run in Node (the module needs no page to load).
import { test } from 'node:test';
import assert from 'node:assert/strict';

// Algeria keeps one offset all year, so a day is always 24 hours here.
process.env.TZ = 'Africa/Algiers';

const lib = await import('../../ui/lib.js');
const { money, moneyText, qty, date, dateText, rangeOf, wilayaName, wilayaOptions, t, state } = lib;

const span = (text) => `<span class="n">${text}</span>`;

test('money groups whole dinars by three and rounds halves away from zero', () => {
  const cases = [
    [-1234567, true, '-1 234 567 دج'],
    [0.6, true, '1 دج'],
    [0, true, '0 دج'],
    [-0.4, true, '0 دج'],
    [2.5, false, '3'],
    [-2.5, false, '-3'],
    [999, false, '999'],
    [1000, false, '1 000'],
    [123456789012, false, '123 456 789 012'],
  ];
  for (const [amount, unit, shown] of cases) {
    assert.equal(money(amount, unit), span(shown), `money(${amount}, ${unit})`);
  }
  assert.equal(moneyText(-1234567), '-1 234 567 DA');
  assert.equal(moneyText(1500.5), '1 501 DA');
});

test('qty shows at most three decimals in the shortest form', () => {
  const cases = [[1 / 3, '0.333'], [2, '2'], [1.5, '1.5'], [0.125, '0.125'], [1.0005, '1.001'],
    [-1.0005, '-1.001'], [-0.0001, '0'], [2.9999, '3']];
  for (const [value, shown] of cases) assert.equal(qty(value), span(shown), `qty(${value})`);
});

test('date is day/month/year with optional hours and minutes, and a dash for no time', () => {
  const at = new Date(2025, 2, 5, 14, 7, 59).getTime();
  assert.equal(date(at), span('05/03/2025 14:07'));
  assert.equal(date(at, false), span('05/03/2025'));
  assert.equal(dateText(at), '05/03/2025 14:07');
  for (const missing of [0, null, undefined]) {
    assert.equal(date(missing), '—');
    assert.equal(dateText(missing), '—');
  }
});

test('rangeOf gives half-open local spans for every period', () => {
  const day = (y, m, d) => new Date(y, m - 1, d).getTime();
  const now = new Date(2025, 2, 15, 10, 30); // 15 March 2025
  const cases = [
    ['today', day(2025, 3, 15), day(2025, 3, 16)],
    ['yesterday', day(2025, 3, 14), day(2025, 3, 15)],
    ['week', day(2025, 3, 9), day(2025, 3, 16)],
    ['month', day(2025, 3, 1), day(2025, 3, 16)],
    ['lastmonth', day(2025, 2, 1), day(2025, 3, 1)],
    ['year', day(2025, 1, 1), day(2025, 3, 16)],
    ['all', 1, day(2025, 3, 15) + 3650 * 86400000],
    ['no-such-period', day(2025, 3, 15), day(2025, 3, 16)],
  ];
  for (const [key, from, to] of cases) assert.deepEqual(rangeOf(key, now), { from, to }, key);
  // In January the previous month is December of the year before.
  assert.deepEqual(rangeOf('lastmonth', new Date(2025, 0, 10)), { from: day(2024, 12, 1), to: day(2025, 1, 1) });
});

test('wilayas are named by their two-digit code and only codes 1 to 69 exist', () => {
  assert.equal(lib.WILAYAS.length, 69);
  assert.equal(wilayaName(16), '16 - الجزائر');
  assert.equal(wilayaName(1), '01 - أدرار');
  assert.equal(wilayaName('31'), '31 - وهران');
  assert.equal(wilayaName(69), '69 - مسعد');
  for (const bad of [0, 70, -1, 1.5, 'x', null]) assert.equal(wilayaName(bad), '', String(bad));
  const options = wilayaOptions(16);
  assert.equal(options.match(/<option/g).length, 70);
  assert.match(options, /^<option value="0">—<\/option><option value="1">01 - أدرار<\/option>/);
  assert.match(options, /<option value="16" selected>16 - الجزائر<\/option>/);
  assert.equal(options.match(/selected/g).length, 1);
});

test('French shows the dictionary text, Arabic when the dictionary has none', () => {
  try {
    state.lang = 'fr';
    assert.equal(t('الرئيسية'), 'Accueil');
    assert.equal(t('نص غير موجود في القاموس'), 'نص غير موجود في القاموس');
    assert.equal(money(1500), span('1 500 DA'));
    assert.equal(lib.unitName('kg'), 'kg');
    assert.equal(lib.unitName('crate'), 'crate');
  } finally {
    state.lang = 'ar';
  }
  assert.equal(t('الرئيسية'), 'الرئيسية');
});

test('can follows the signed-in user: owner for everything, a worker by permission', () => {
  const cases = [
    [null, 'sell', false],
    [{ role: 'owner', perms: {} }, 'settings', true],
    [{ role: 'cashier', perms: { sell: true } }, 'sell', true],
    [{ role: 'cashier', perms: { sell: true } }, 'costs', false],
    [{ role: 'cashier', perms: { sell: false } }, 'sell', false],
  ];
  try {
    for (const [user, perm, expected] of cases) {
      state.user = user;
      assert.equal(lib.can(perm), expected, `${user && user.role} ${perm}`);
    }
  } finally {
    state.user = null;
  }
});

test('esc and qs', () => {
  assert.equal(lib.esc(`<a href="x">'&'</a>`), '&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;');
  assert.equal(lib.esc(null), '');
  assert.equal(lib.esc(0), '0');
  assert.equal(lib.qs({ q: 'حليب 1L', from: 0, to: '', x: null, y: undefined }), '?q=%D8%AD%D9%84%D9%8A%D8%A8+1L&from=0');
});

test('every icon name draws a line icon; other names draw nothing', () => {
  const names = ['home', 'pos', 'box', 'layers', 'truck', 'users', 'cart', 'wallet', 'chart', 'gear',
    'search', 'lock', 'receipt', 'plus', 'print', 'barcode', 'excel'];
  for (const name of names) {
    assert.match(lib.icon(name), /^<svg [^>]*viewBox="0 0 24 24"[^>]*stroke-width="1.8"[^>]*>.*<(path|rect|circle)/, name);
  }
  assert.equal(lib.icon('nothing'), '');
  assert.equal(lib.icon('toString'), '');
});

test('every Arabic text of the shell, setup, sign-in and library has a French entry', async () => {
  const { readFile } = await import('node:fs/promises');
  const { FR } = await import('../../ui/fr.js');
  const missing = [];
  for (const file of ['app.js', 'lib.js', 'home.js']) {
    const source = await readFile(new URL(`../../ui/${file}`, import.meta.url), 'utf8');
    for (const [, text] of source.matchAll(/'([^'\n]*[\u0600-\u06FF][^'\n]*)'/g)) {
      if (!Object.hasOwn(FR, text)) missing.push(`${file}: ${text}`);
    }
  }
  assert.deepEqual(missing, []);
});
