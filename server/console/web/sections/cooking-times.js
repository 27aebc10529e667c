// #/cooking-times: the cooking-time entries, each listing the recipes
// whose total time lies in its range of minutes.

import { element, request, useStylesheet, buildForm, showAnswer, orderList, sectionHeading, confirmDelete } from './catalogue-kit.js';

const fields = [
  { name: 'title', label: 'Title' },
  { name: 'fromMinutes', label: 'From (total minutes)', type: 'number' },
  { name: 'toMinutes', label: 'To (total minutes, included)', type: 'number' },
];

export async function render(container, context) {
  useStylesheet();
  const answer = await request('GET', '/cooking-times');
  if (answer.status !== 200) {
    container.replaceChildren(element('p', { className: 'problem', text: 'The cooking times cannot be read (' + answer.status + ').' }));
    return;
  }
  const items = answer.data;
  const editor = element('div', { className: 'record-editor' });
  const list = await orderList('cooking-times', items, (item) => element('span', {},
    element('a', { href: '#/cooking-times', className: 'record-link', text: item.title,
      onclick: (event) => { event.preventDefault(); edit(item); } }),
    element('span', { className: 'quiet', text: ' ' + item.fromMinutes + '\u2013' + item.toMinutes + ' min' })));
  const create = element('button', { type: 'button', className: 'secondary', text: 'New cooking time', onclick: () => edit(null) });
  container.replaceChildren(sectionHeading('Cooking times', create),
    element('div', { className: 'two-columns' }, element('div', {}, list), editor));

  function edit(item) {
    const parts = buildForm(fields, item || {}, async (values) => {
      const saved = item
        ? await request('PUT', '/cooking-times/' + item.id, { ...values, version: item.version })
        : await request('POST', '/cooking-times', values);
      if (showAnswer(saved, parts, container, () => render(container, context))) {
        if (item) Object.assign(item, saved.data);
        else render(container, context);
      }
    }, item ? 'Save' : 'Create');
    const remove = item ? element('button', { type: 'button', className: 'danger', text: 'Delete cooking time', onclick: async () => {
      if (!confirmDelete('the cooking time "' + item.title + '"')) return;
      const gone = await request('DELETE', '/cooking-times/' + item.id + '?version=' + item.version);
      if (showAnswer(gone, parts, container, () => render(container, context))) render(container, context);
    } }) : null;
    editor.replaceChildren(element('h2', { text: item ? item.title : 'New cooking time' }), parts.form, remove);
  }
}
