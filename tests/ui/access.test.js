// Workers see only what their permissions open, and the page locks itself when left alone.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startShop, pageApi, setupByApi, signIn, sideBarIds, shot, OWNER } from './helpers.js';

const WORKER = { name: 'سمير', pin: '5678' };

describe('accounts and access', () => {
  let shop;
  let page;
  let workerId;

  before(async () => {
    shop = await startShop();
    // A clock the tests can move forward; it runs as usual until then.
    page = await shop.open((p) => p.clock.install());
    await setupByApi(page);
    // A worker who may look after customers but not sell.
    const made = await pageApi(page, '/api/users', { id: 0, name: WORKER.name, pin: WORKER.pin, perms: { customers: true } });
    assert.equal(made.status, 200, JSON.stringify(made.data));
    const users = await pageApi(page, '/api/users');
    workerId = users.data.find((u) => u.name === WORKER.name).id;
  });
  after(() => shop && shop.close());

  test('with two accounts nobody is chosen in advance', async () => {
    await page.getByRole('button', { name: 'قفل' }).click();
    const accounts = page.locator('.account');
    await accounts.first().waitFor();
    assert.deepEqual(await accounts.allInnerTexts(), [`${OWNER.owner}\nصاحب المتجر`, `${WORKER.name}\nعامل`]);
    assert.deepEqual(await accounts.evaluateAll((els) => els.map((b) => b.getAttribute('aria-pressed'))), ['false', 'false']);
    await page.locator('.pin').fill(WORKER.pin);
    await page.locator('.pin').press('Enter');
    assert.equal(await page.locator('.pin-form .err-box').textContent(), 'اختر حسابك أولًا');
    await shot(page, 'sign-in-two-accounts');
  });

  test('a worker without the sale permission sees no sale entry and F1 does nothing', async () => {
    await signIn(page, WORKER.name, WORKER.pin);
    await page.locator('.shell').waitFor();
    assert.equal(await page.locator('.top .who').textContent(), WORKER.name);
    assert.ok(!(await sideBarIds(page)).includes('pos'));
    await page.keyboard.press('F1');
    assert.equal(await page.locator('#title').textContent(), 'الرئيسية');
    // What the worker may not do, the server refuses too; the page stays signed in.
    const refused = await pageApi(page, '/api/users');
    assert.equal(refused.status, 403);
  });

  test('the owner opens the sale screen with F1', async (t) => {
    await page.getByRole('button', { name: 'قفل' }).click();
    await signIn(page, OWNER.owner, OWNER.pin);
    await page.locator('.shell').waitFor();
    if (!(await sideBarIds(page)).includes('pos')) {
      t.skip('the point-of-sale screen is not part of the program yet');
      return;
    }
    await page.keyboard.press('F1');
    await page.locator('#title', { hasText: 'البيع' }).waitFor();
  });

  test('with two active accounts the page locks itself after 30 minutes untouched', async () => {
    await page.clock.fastForward('29:00');
    assert.equal(await page.locator('.shell').count(), 1);
    await page.clock.fastForward('02:00');
    await page.locator('.pin-form').waitFor();
    assert.equal((await pageApi(page, '/api/state')).data.user, null);
  });

  test('with one active account the page never locks itself', async () => {
    await signIn(page, OWNER.owner, OWNER.pin);
    await page.locator('.shell').waitFor();
    const stopped = await pageApi(page, '/api/users', { id: workerId, name: WORKER.name, pin: '', perms: {}, active: false });
    assert.equal(stopped.status, 200, JSON.stringify(stopped.data));
    await page.reload();
    await page.locator('.shell').waitFor();
    await page.clock.fastForward(61 * 60 * 1000);
    assert.equal(await page.locator('.shell').count(), 1);
    assert.equal((await pageApi(page, '/api/state')).data.user.name, OWNER.owner);
  });
});
