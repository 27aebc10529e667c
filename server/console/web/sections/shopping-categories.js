// #/shopping-categories: the sections of the shopping list, in the order
// the list shows them (the app adds "Other" last by itself).

import { element, request, useStylesheet, buildForm, showAnswer, orderList, sectionHeading, confirmDelete } from './catalogue-kit.js';

const fields = [{ name: 'category', label: 'Name' }];

export async function render(container, context) {
  useStylesheet();
  const answer = await request('GET', '/shopping-categories');
  if (answer.status !== 200) {
    container.replaceChildren(element('p', { className: 'problem', text: 'The sections cannot be read (' + answer.status + ').' }));
    return;
  }
  const items = answer.data;
  const editor = element('div', { className: 'record-editor' });
  const list = await orderList('shopping-categories', items, (item) => element('span', {},
    element('a', { href: '#/shopping-categories', className: 'record-link', text: item.category,
      onclick: (event) => { event.preventDefault(); edit(item); } }),
    element('span', { className: 'quiet', text: ' ' + item.ingredients + ' ingredients' })));
  const create = element('button', { type: 'button', className: 'secondary', text: 'New section', onclick: () => edit(null) });
  container.replaceChildren(sectionHeading('Shopping-list sections', create),
    element('div', { className: 'two-columns' }, element('div', {}, list,
      element('p', { className: 'field-hint', text: 'Phones show "Other" after these for anything without a section.' })), editor));

  function edit(item) {
    const parts = buildForm(fields, item || {}, async (values) => {
      const saved = item
        ? await request('PUT', '/shopping-categories/' + item.id, { ...values, version: item.version })
        : await request('POST', '/shopping-categories', values);
      if (showAnswer(saved, parts, container, () => render(container, context))) {
        if (item) Object.assign(item, saved.data);
        else render(container, context);
      }
    }, item ? 'Save' : 'Create');
    const remove = item ? element('button', { type: 'button', className: 'danger', text: 'Delete section', onclick: async () => {
      if (!confirmDelete('the section "' + item.category + '"')) return;
      const gone = await request('DELETE', '/shopping-categories/' + item.id + '?version=' + item.version);
      if (showAnswer(gone, parts, container, () => render(container, context))) render(container, context);
    } }) : null;
    editor.replaceChildren(element('h2', { text: item ? item.category : 'New section' }), parts.form, remove);
  }
}
