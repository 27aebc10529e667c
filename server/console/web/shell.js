// The shell: reads who is signed in, builds the navigation from the
// section list and shows the section of the hash route (#/recipes,
// #/recipes/12, ...). Each section is a module with render(container,
// context); the list below is where a section is added.
import { get, remove, setCsrfToken } from './api.js';
import { clear, el } from './dom.js';

const sections = [
  { route: 'recipes', title: 'Recipes', module: './sections/recipes.js' },
  { route: 'categories', title: 'Categories', module: './sections/categories.js' },
  { route: 'shopping-categories', title: 'Shopping sections', module: './sections/shopping-categories.js' },
  { route: 'ingredients', title: 'Ingredients', module: './sections/ingredients.js' },
  { route: 'cooking-times', title: 'Cooking times', module: './sections/cooking-times.js' },
  { route: 'content', title: 'Pages', module: './sections/content.js' },
  { route: 'notifications', title: 'Notifications', module: './sections/notifications.js' },
  { route: 'insight', title: 'Insight', module: './sections/insight.js' },
  { route: 'audit', title: 'Audit log', module: './sections/audit.js' },
];

const nav = document.getElementById('nav');
const container = document.getElementById('section');

function routeOf(hash) {
  const parts = hash.replace(/^#\/?/, '').split('/').filter((part) => part !== '');
  return { name: parts[0] || sections[0].route, rest: parts.slice(1).map(decodeURIComponent) };
}

async function show() {
  const route = routeOf(window.location.hash);
  const section = sections.find((candidate) => candidate.route === route.name) || sections[0];
  for (const link of nav.querySelectorAll('a')) {
    link.classList.toggle('current', link.dataset.route === section.route);
  }
  clear(container);
  container.append(el('p', { class: 'loading' }, 'Loading…'));
  try {
    const module = await import(section.module);
    clear(container);
    await module.render(container, { route: route.rest, navigate: (hash) => { window.location.hash = hash; } });
  } catch (failure) {
    clear(container);
    container.append(el('p', { class: 'error', role: 'alert' }, failure.message));
  }
}

async function start() {
  const session = await get('session');
  setCsrfToken(session.csrfToken);
  document.getElementById('editor').textContent = session.email;
  for (const section of sections) {
    nav.append(el('a', { href: '#/' + section.route, 'data-route': section.route }, section.title));
  }
  document.getElementById('sign-out').addEventListener('click', async () => {
    await remove('session').catch(() => {});
    window.location.replace('/console/');
  });
  window.addEventListener('hashchange', show);
  await show();
}

start().catch(() => window.location.replace('/console/'));
