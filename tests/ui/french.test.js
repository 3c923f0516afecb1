// The interface switched to French by the shop's setting.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startShop, pageApi, setupByApi, signIn, shot, OWNER } from './helpers.js';

describe('French interface', () => {
  let shop;
  let page;

  before(async () => {
    shop = await startShop();
    page = await shop.open();
    await setupByApi(page);
    const saved = await pageApi(page, '/api/settings', { ui_lang: 'fr' });
    assert.equal(saved.status, 200, JSON.stringify(saved.data));
    await page.reload();
    await page.locator('.shell').waitFor();
  });
  after(() => shop && shop.close());

  test('the shell reads in French, left to right', async () => {
    const html = await page.evaluate(() => ({ lang: document.documentElement.lang, dir: document.documentElement.dir }));
    assert.deepEqual(html, { lang: 'fr', dir: 'ltr' });
    assert.equal(await page.locator('#title').textContent(), 'Accueil');
    assert.deepEqual(await page.locator('.nav-title').allTextContents(), ['Accueil']);
    assert.equal(await page.locator('.side-brand').textContent(), 'Velkora Stock');
    assert.equal(await page.locator('[data-lock]').textContent(), 'Verrouiller');
    assert.match(await page.locator('#page').textContent(), new RegExp(`Bonjour ${OWNER.owner}`));
    assert.match(await page.locator('#page').textContent(), /Propriétaire/);
    const side = await page.locator('.side').boundingBox();
    const main = await page.locator('.main').boundingBox();
    assert.ok(side.x < main.x, 'side bar on the left');
    await shot(page, 'shell-fr');
  });

  test('the sign-in screen is French; the server\'s words stay as it wrote them', async () => {
    await page.getByRole('button', { name: 'Verrouiller' }).click();
    await page.locator('.pin-form').waitFor();
    assert.equal(await page.locator('.login .hint').textContent(), 'Choisissez votre compte et tapez votre code secret');
    assert.equal(await page.locator('.account small').textContent(), 'Propriétaire');
    await signIn(page, OWNER.owner, '0000');
    await page.locator('.pin-form .err-box').waitFor();
    assert.equal(await page.locator('.pin-form .err-box').textContent(), 'الرمز السري غير صحيح');
    await shot(page, 'sign-in-fr');
  });
});
