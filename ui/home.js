// Default screen: greets the signed-in person with the shop's name and today's date.
import { state, t, esc, date } from './lib.js';

export function render(page) {
  const user = state.user;
  page.innerHTML = `<section class="card greeting">
    <h2>${esc(t('مرحبًا'))} ${esc(user.name)}</h2>
    <p class="greeting-store">${esc(state.store.store_name)}</p>
    <p class="muted">${esc(t(user.role === 'owner' ? 'صاحب المتجر' : 'عامل'))} · ${date(Date.now(), false)}</p>
  </section>`;
}
