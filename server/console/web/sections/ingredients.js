// #/ingredients: the ingredient items recipes' lines are made of, with
// their names on a shopping list and their section.

import { element, request, useStylesheet, buildForm, showAnswer, sectionHeading, confirmDelete } from './catalogue-kit.js';

export async function render(container, context) {
  useStylesheet();
  const [answer, sections] = await Promise.all([request('GET', '/ingredients'), request('GET', '/shopping-categories')]);
  if (answer.status !== 200 || sections.status !== 200) {
    container.replaceChildren(element('p', { className: 'problem', text: 'The ingredients cannot be read.' }));
    return;
  }
  const items = answer.data;
  const sectionNames = new Map(sections.data.map((s) => [s.id, s.category]));
  const fields = [
    { name: 'name', label: 'Name (one)' },
    { name: 'plural', label: 'Plural', hint: 'Leave empty when the name serves for any number.' },
    { name: 'category_id', label: 'Shopping section', type: 'select', numeric: true,
      options: [{ value: '', label: 'Choose\u2026' }, ...sections.data.map((s) => ({ value: s.id, label: s.category }))] },
  ];
  const search = element('input', { type: 'search', className: 'record-search', placeholder: 'Search ingredients', 'aria-label': 'Search ingredients' });
  const table = element('tbody');
  const editor = element('div', { className: 'record-editor' });
  const create = element('button', { type: 'button', className: 'secondary', text: 'New ingredient', onclick: () => edit(null) });
  container.replaceChildren(sectionHeading('Ingredients', create),
    element('div', { className: 'two-columns wide-first' }, element('div', {}, search,
      element('table', { className: 'records' }, element('thead', {}, element('tr', {},
        element('th', { text: 'Name' }), element('th', { text: 'Plural' }), element('th', { text: 'Section' }), element('th', { text: 'Recipes' }))), table)),
    editor));
  search.addEventListener('input', draw);
  draw();

  function draw() {
    const words = search.value.trim().toLowerCase();
    table.replaceChildren(...items.filter((item) => !words || item.name.toLowerCase().includes(words)).slice(0, 300).map((item) =>
      element('tr', {}, element('td', {}, element('a', { href: '#/ingredients', className: 'record-link', text: item.name,
        onclick: (event) => { event.preventDefault(); edit(item); } })),
      element('td', { text: item.plural }), element('td', { text: sectionNames.get(item.category_id) || '?' }),
      element('td', { text: String(item.recipes) }))));
  }

  function edit(item) {
    const parts = buildForm(fields, item || {}, async (values) => {
      const saved = item
        ? await request('PUT', '/ingredients/' + item.id, { ...values, version: item.version })
        : await request('POST', '/ingredients', values);
      if (showAnswer(saved, parts, container, () => render(container, context))) {
        if (item) Object.assign(item, saved.data);
        else items.push(saved.data);
        draw();
      }
    }, item ? 'Save' : 'Create');
    const remove = item ? element('button', { type: 'button', className: 'danger', text: 'Delete ingredient', onclick: async () => {
      if (!confirmDelete('the ingredient "' + item.name + '"')) return;
      const gone = await request('DELETE', '/ingredients/' + item.id + '?version=' + item.version);
      if (showAnswer(gone, parts, container, () => render(container, context))) render(container, context);
    } }) : null;
    editor.replaceChildren(element('h2', { text: item ? item.name : 'New ingredient' }), parts.form, remove);
  }
}
