// A new shop: the two setup steps, the welcome dialog, the shell, locking and the keypad sign-in.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startShop, pageApi, signIn, sideBarIds, shot, OWNER } from './helpers.js';

describe('a new shop', () => {
  let shop;
  let page;
  const pageErrors = [];

  before(async () => {
    shop = await startShop();
    page = await shop.open((p) => p.addInitScript(() => {
      window.appReadyCalls = 0;
      window.appReady = () => { window.appReadyCalls += 1; };
    }));
    page.on('pageerror', (err) => pageErrors.push(err.message));
  });
  after(() => shop && shop.close());

  test('setup takes the shop details, then the owner and a PIN checked twice', async () => {
    const step1 = page.locator('form[data-step="1"]');
    const step2 = page.locator('form[data-step="2"]');
    await step1.getByText('مرحبًا! لنجهّز متجرك').waitFor();
    assert.equal(await page.evaluate(() => document.activeElement.name), 'store');
    await shot(page, 'setup-1');

    // A blank shop name does not go on.
    await step1.locator('[name=store]').fill('   ');
    await step1.getByRole('button', { name: 'التالي' }).click();
    assert.equal(await step2.isVisible(), false);

    await step1.locator('[name=store]').fill(OWNER.store);
    await step1.locator('[name=phone]').fill(OWNER.phone);
    await step1.locator('[name=wilaya]').fill(OWNER.wilaya);
    await step1.locator('[name=store]').press('Enter');
    await step2.getByText('حساب صاحب المتجر').waitFor();

    const errorBox = step2.locator('.err-box');
    const tryPins = async (pin, again) => {
      await step2.locator('[name=pin]').fill(pin);
      await step2.locator('[name=pin2]').fill(again);
      await step2.getByRole('button', { name: 'ابدأ' }).click();
    };
    await step2.locator('[name=owner]').fill(OWNER.owner);
    const refused = [
      ['123', '123', 'الرمز السري من 4 إلى 8 أرقام'],
      ['12a4', '12a4', 'الرمز السري من 4 إلى 8 أرقام'],
      ['1234', '1235', 'الرمزان غير متطابقين'],
    ];
    for (const [pin, again, message] of refused) {
      await tryPins(pin, again);
      assert.equal(await errorBox.textContent(), message, `${pin}/${again}`);
    }
    await shot(page, 'setup-2-error');

    // Back to step 1 keeps what was typed.
    await step2.getByRole('button', { name: 'رجوع' }).click();
    assert.equal(await step1.locator('[name=store]').inputValue(), OWNER.store);
    await step1.getByRole('button', { name: 'التالي' }).click();

    await tryPins(OWNER.pin, OWNER.pin);
    await page.locator('.shell').waitFor();

    const { store } = (await pageApi(page, '/api/state')).data;
    assert.equal(store.store_name, OWNER.store);
    assert.equal(store.store_phone, OWNER.phone);
    assert.equal(store.store_address, OWNER.wilaya);
  });

  test('the shell greets the owner and a welcome dialog follows', async () => {
    const dialog = page.locator('.modal');
    await dialog.getByText('متجرك جاهز 🎉').waitFor();
    await shot(page, 'welcome');
    await dialog.locator('.modal-foot [data-close]').click();
    assert.equal(await dialog.count(), 0);

    assert.equal(await page.locator('#title').textContent(), 'الرئيسية');
    assert.equal(await page.locator('.top .who').textContent(), OWNER.owner);
    assert.equal(await page.locator('.side-store').textContent(), OWNER.store);
    assert.equal(await page.locator('.side-ver').textContent(), 'v1.0.0');
    assert.deepEqual((await sideBarIds(page)).slice(0, 1), ['home']);
    assert.match(await page.locator('#page').textContent(), new RegExp(OWNER.owner));

    // The page reads right to left in the shop's font, with the side bar on the right.
    assert.equal(await page.evaluate(() => document.documentElement.dir), 'rtl');
    const fontLoaded = await page.evaluate(async () => {
      await document.fonts.ready;
      return document.fonts.check('400 16px "IBM Plex Sans Arabic"', 'مرحبا')
        && [...document.fonts].some((f) => f.family.includes('IBM Plex Sans Arabic') && f.status === 'loaded');
    });
    assert.ok(fontLoaded, 'IBM Plex Sans Arabic is loaded');
    const side = await page.locator('.side').boundingBox();
    const main = await page.locator('.main').boundingBox();
    assert.ok(side.x > main.x, 'side bar on the right');
    await shot(page, 'shell');

    // Narrow windows keep only the icons.
    await page.setViewportSize({ width: 860, height: 700 });
    assert.equal((await page.locator('.side').boundingBox()).width, 64);
    assert.equal(await page.locator('.nav-item.active .nav-title').isVisible(), false);
    await shot(page, 'shell-narrow');
    await page.setViewportSize({ width: 1280, height: 800 });
  });

  test('locking shows the sign-in screen; a wrong PIN shows the server message', async () => {
    await page.getByRole('button', { name: 'قفل' }).click();
    await page.locator('.pin-form').waitFor();
    assert.equal(await page.locator('.store-title').textContent(), OWNER.store);
    // The only account is chosen already and the PIN field has the focus.
    assert.equal(await page.locator('.account').getAttribute('aria-pressed'), 'true');
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains('pin')), true);
    const state = await pageApi(page, '/api/state');
    assert.equal(state.data.user, null);

    await signIn(page, OWNER.owner, '9999');
    const errorBox = page.locator('.pin-form .err-box');
    await errorBox.waitFor();
    assert.equal(await errorBox.textContent(), 'الرمز السري غير صحيح');
    assert.equal(await page.locator('.pin').inputValue(), '');
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains('pin')), true);
    await shot(page, 'sign-in-error');

    // The erase key takes back the last digit.
    for (const key of ['1', '2', '3', '5', 'back', '4']) await page.locator(`.keypad [data-key="${key}"]`).click();
    assert.equal(await page.locator('.pin').inputValue(), OWNER.pin);
    await page.locator('.pin').press('Enter');
    await page.locator('.shell').waitFor();
    assert.equal(await page.locator('.top .who').textContent(), OWNER.owner);
  });

  test('the window host hears once that the page is ready, and no script failed', async () => {
    assert.equal(await page.evaluate(() => window.appReadyCalls), 1);
    assert.deepEqual(pageErrors, []);
  });
});
