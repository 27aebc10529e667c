// #/categories: the recipe categories in the order the app lists them,
// each with its name and cell picture.

import { element, request, useStylesheet, buildForm, showAnswer, orderList, sectionHeading, confirmDelete } from './catalogue-kit.js';
import { pictureEditorFor } from './picture.js';

const fields = [
  { name: 'category', label: 'Name', hint: 'A name holding "cooking time" opens the cooking times; "shop" opens the store.' },
];

export async function render(container, context) {
  useStylesheet();
  const answer = await request('GET', '/categories');
  if (answer.status !== 200) {
    container.replaceChildren(element('p', { className: 'problem', text: 'The categories cannot be read (' + answer.status + ').' }));
    return;
  }
  const items = answer.data;
  const editor = element('div', { className: 'record-editor' });
  const list = await orderList('categories', items, (item) => element('span', {},
    item.image ? element('img', { className: 'order-thumb', src: item.image, alt: '' }) : null,
    element('a', { href: '#/categories', className: 'record-link', text: item.category,
      onclick: (event) => { event.preventDefault(); edit(item); } }),
    element('span', { className: 'quiet', text: ' ' + item.recipes + ' recipes' })));

  const create = element('button', { type: 'button', className: 'secondary', text: 'New category', onclick: () => edit(null) });
  container.replaceChildren(sectionHeading('Recipe categories', create),
    element('div', { className: 'two-columns' }, element('div', {}, list), editor));

  async function edit(item) {
    const parts = buildForm(fields, item || {}, async (values) => {
      const saved = item
        ? await request('PUT', '/categories/' + item.id, { ...values, version: item.version })
        : await request('POST', '/categories', values);
      if (showAnswer(saved, parts, container, () => render(container, context)) && !item) render(container, context);
      if (saved.status === 200 && item) Object.assign(item, saved.data);
    }, item ? 'Save' : 'Create');
    const remove = item ? element('button', { type: 'button', className: 'danger', text: 'Delete category', onclick: async () => {
      if (!confirmDelete('the category "' + item.category + '"')) return;
      const gone = await request('DELETE', '/categories/' + item.id + '?version=' + item.version);
      if (showAnswer(gone, parts, container, () => render(container, context))) render(container, context);
    } }) : null;
    const pictures = item ? await pictureEditorFor('category', item.id, (data) => { item.image = data.record.image; }) : null;
    editor.replaceChildren(element('h2', { text: item ? item.category : 'New category' }), parts.form, remove, pictures);
  }
}
