// Starts the real program without its window in a fresh data folder and drives Debian's Chromium
// against it. Shared by the interface tests.
import { spawn } from 'node:child_process';
import { mkdtemp, rm, mkdir } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';

const BIN = process.env.VELKORASTOCK_BIN || new URL('../../build/velkorastock', import.meta.url).pathname;

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = createServer();
    srv.once('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

// The program prints its first address (http://127.0.0.1:PORT/?t=TOKEN) as one line.
async function startProgram(dir) {
  const env = {
    ...process.env,
    APPDATA: dir,
    HOME: dir,
    VELKORASTOCK_INTEGRATION_PORT: String(await freePort()),
  };
  const proc = spawn(BIN, ['--no-window'], { env, stdio: ['ignore', 'pipe', 'inherit'] });
  const firstLine = new Promise((resolve, reject) => {
    const lines = createInterface({ input: proc.stdout });
    lines.once('line', resolve);
    proc.once('error', reject);
    proc.once('exit', (code) => reject(new Error(`${BIN} exited with ${code} before printing its address`)));
    // A program that never prints its address must not hang the whole run.
    setTimeout(() => reject(new Error(`${BIN} printed no address`)), 30000).unref();
  });
  try {
    const address = (await firstLine).trim();
    if (!/^http:\/\/127\.0\.0\.1:\d+\/\?t=[0-9a-f]{64}$/.test(address)) {
      throw new Error(`unexpected first line: ${address}`);
    }
    return { proc, address };
  } catch (err) {
    await stopProgram(proc);
    throw err;
  }
}

function stopProgram(proc) {
  if (proc.pid === undefined || proc.exitCode !== null || proc.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    proc.once('exit', resolve);
    proc.kill('SIGTERM');
  });
}

// One program and one browser profile; `open` gives a page that has exchanged the token.
// `prepare` gets the page before it loads (to add host functions or a fake clock).
export async function startShop() {
  const dir = await mkdtemp(join(tmpdir(), 'velkorastock-ui-'));
  let program;
  let context;
  try {
    program = await startProgram(dir);
    const profile = join(dir, 'chromium');
    await mkdir(profile);
    context = await chromium.launchPersistentContext(profile, {
      executablePath: '/usr/bin/chromium',
      headless: true,
      args: ['--no-sandbox', '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
        '--disable-background-networking', '--disable-component-update', '--disable-sync'],
      viewport: { width: 1280, height: 800 },
    });
  } catch (err) {
    if (program) await stopProgram(program.proc);
    await rm(dir, { recursive: true, force: true });
    throw err;
  }
  return {
    async open(prepare) {
      const page = await context.newPage();
      if (prepare) await prepare(page);
      await page.goto(program.address);
      return page;
    },
    async close() {
      await context.close();
      await stopProgram(program.proc);
      await rm(dir, { recursive: true, force: true });
    },
  };
}

// A call of the JSON API from inside the page, so it carries the page's cookie and Origin.
export function pageApi(page, path, body) {
  return page.evaluate(async ([p, b]) => {
    const init = b === undefined ? {} : {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(b),
    };
    const res = await fetch(p, init);
    return { status: res.status, data: await res.json().catch(() => null) };
  }, [path, body]);
}

export const OWNER = { store: 'متجر النور', owner: 'كريم', pin: '1234', phone: '0555 12 34 56', wilaya: 'الجزائر' };

// Sets the shop up through the API, for tests that are about something else.
export async function setupByApi(page) {
  const res = await pageApi(page, '/api/setup', OWNER);
  if (res.status !== 200) throw new Error(`setup: ${res.status} ${JSON.stringify(res.data)}`);
  await page.reload();
}

// Signs in through the sign-in screen, typing the PIN on the keypad.
export async function signIn(page, name, pin) {
  const account = page.locator('.account', { hasText: name });
  if ((await account.getAttribute('aria-pressed')) !== 'true') await account.click();
  await page.locator('.pin').fill('');
  for (const digit of pin) await page.locator(`.keypad [data-key="${digit}"]`).click();
  await page.locator('.keypad .ok').click();
}

export const sideBarIds = (page) =>
  page.locator('.nav [data-go]').evaluateAll((els) => els.map((el) => el.dataset.go));

// Screenshots for a person to look at, written only when VELKORASTOCK_SHOTS names a folder.
export async function shot(page, name) {
  const folder = process.env.VELKORASTOCK_SHOTS;
  if (!folder) return;
  await mkdir(folder, { recursive: true });
  await page.evaluate(() => document.fonts.ready);
  await page.screenshot({ path: join(folder, `${name}.png`) });
}
