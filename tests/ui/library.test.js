// The client library inside the page (dialogs, forms, pictures), the page's answer to a lost
// sign-in, and links to the web.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startShop, pageApi, setupByApi, shot } from './helpers.js';

// Runs a function of the client library inside the page; the page's own module instance is used.
const withLib = (page, fn, arg) =>
  page.evaluate(async ([source, a]) => {
    const lib = await import('/lib.js');
    return new Function('lib', 'arg', `return (${source})(lib, arg);`)(lib, a);
  }, [fn.toString(), arg]);

describe('client library in the page', () => {
  let shop;
  let page;

  before(async () => {
    shop = await startShop();
    page = await shop.open((p) => p.addInitScript(() => {
      window.opened = [];
      window.openExternal = (url) => window.opened.push(url);
    }));
    await setupByApi(page);
    await page.locator('.shell').waitFor();
  });
  after(() => shop && shop.close());

  const focused = () => page.evaluate(() => document.activeElement.id || document.activeElement.textContent.trim());
  const titles = () => page.locator('.modal h2').allTextContents();

  test('Escape closes only the dialog on top, and each dialog reports its closing', async () => {
    await withLib(page, (lib) => {
      window.closedDialogs = [];
      lib.modal('الأول', '<input id="first-input">', '', '', () => window.closedDialogs.push('الأول'));
      lib.modal('الثاني', '<input type="checkbox" id="tick"><select id="choice"></select>', '', 'wide',
        () => window.closedDialogs.push('الثاني'));
    });
    assert.deepEqual(await titles(), ['الأول', 'الثاني']);
    assert.equal(await focused(), 'choice', 'the first field that is not a check box has the focus');
    assert.equal(Math.round((await page.locator('.modal.wide').boundingBox()).width), 860);
    await shot(page, 'two-dialogs');

    await page.keyboard.press('Escape');
    assert.deepEqual(await titles(), ['الأول']);
    assert.deepEqual(await page.evaluate(() => window.closedDialogs), ['الثاني']);
    await page.keyboard.press('Escape');
    assert.deepEqual(await titles(), []);
    assert.deepEqual(await page.evaluate(() => window.closedDialogs), ['الثاني', 'الأول']);
  });

  test('a confirmation says yes only through its confirm button', async () => {
    const ask = () => withLib(page, (lib) => {
      window.answer = lib.confirmBox('حذف المنتج؟', { ok: 'احذف', danger: true });
    });
    const answer = () => page.evaluate(() => window.answer);
    const ways = [
      ['confirm button', () => page.locator('.modal .btn.danger').click(), true],
      ['back button', () => page.getByRole('button', { name: 'رجوع' }).click(), false],
      ['Escape', () => page.keyboard.press('Escape'), false],
      ['press on the backdrop', () => page.mouse.click(8, 8), false],
    ];
    for (const [way, act, expected] of ways) {
      await ask();
      assert.equal(await page.locator('.modal h2').textContent(), 'تأكيد');
      assert.equal(await focused(), 'احذف', 'the confirm button has the focus');
      await act();
      assert.equal(await answer(), expected, way);
      assert.equal(await page.locator('.modal').count(), 0, way);
    }
  });

  test('a prompt gives the typed text on Enter and nothing when closed', async () => {
    const ask = () => withLib(page, (lib) => {
      window.answer = lib.promptBox('الكمية', { label: 'العدد', value: '3', type: 'number' });
    });
    await ask();
    assert.equal(await page.locator('.modal input').inputValue(), '3');
    await page.locator('.modal input').fill('12');
    await page.locator('.modal input').press('Enter');
    assert.equal(await page.evaluate(() => window.answer), '12');

    await ask();
    await page.locator('.modal-head [data-close]').click();
    assert.equal(await page.evaluate(() => window.answer), null);
  });

  test('formData reads every named field by its kind', async () => {
    const data = await withLib(page, (lib) => {
      const form = document.createElement('form');
      form.innerHTML = `<input name="name" value="  حليب  "><input name="price" type="number" value="120">
        <input name="stock" type="number" value=""><input name="code" data-num value="007">
        <input name="active" type="checkbox" checked><input name="archived" type="checkbox">
        <select name="unit"><option value="kg" selected>kg</option></select>
        <input name="pay" type="radio" value="cash"><input name="pay" type="radio" value="card" checked>`;
      return lib.formData(form);
    });
    assert.deepEqual(data, { name: 'حليب', price: 120, stock: 0, code: 7, active: true, archived: false, unit: 'kg', pay: 'card' });
  });

  test('pictures are scaled down to fit, never up, as JPEG', async () => {
    const sizes = await withLib(page, async (lib) => {
      const picture = async (w, h) => {
        const canvas = document.createElement('canvas');
        canvas.width = w;
        canvas.height = h;
        canvas.getContext('2d').fillRect(0, 0, w / 2, h / 2);
        const blob = await new Promise((done) => canvas.toBlob(done, 'image/png'));
        return new File([blob], 'photo.png', { type: 'image/png' });
      };
      const measure = async (url) => {
        const img = new Image();
        img.src = url;
        await img.decode();
        return [url.slice(0, 23), img.naturalWidth, img.naturalHeight];
      };
      const wide = await picture(2000, 1000);
      return [
        await measure(await lib.shrinkImage(wide)),
        await measure(await lib.shrinkImage(await picture(300, 600), 300)),
        await measure(await lib.shrinkImage(await picture(120, 80))),
        (await lib.fileToBase64(wide)).slice(0, 8),
      ];
    });
    assert.deepEqual(sizes, [
      ['data:image/jpeg;base64,', 900, 450],
      ['data:image/jpeg;base64,', 150, 300],
      ['data:image/jpeg;base64,', 120, 80],
      'iVBORw0K', // the PNG signature, without the data URL's head
    ]);
  });

  test('web links open in the user\'s browser, not in the window', async () => {
    await page.evaluate(() => {
      const a = document.createElement('a');
      a.href = 'https://example.com/help';
      a.textContent = 'help';
      a.id = 'help-link';
      document.getElementById('page').append(a);
    });
    const before = page.url();
    await page.locator('#help-link').click();
    assert.deepEqual(await page.evaluate(() => window.opened), ['https://example.com/help']);
    assert.equal(page.url(), before);
  });

  test('an answer 401 sends the page back to the sign-in screen', async () => {
    // The server forgets the user behind the page's back (as after a lock from elsewhere).
    assert.equal((await pageApi(page, '/api/logout', {})).status, 200);
    const message = await withLib(page, (lib) => lib.api('/api/users').catch((e) => e.message));
    assert.equal(message, 'سجّل الدخول أولًا');
    await page.locator('.pin-form').waitFor();
  });
});
