// #/content: the pages the app asks the server for (About Us, Contact Us,
// the terms), each a list of rows the app reads in order: text rows fill
// the page's text fields one after another, link rows its link buttons.

import { element, request, useStylesheet, sectionHeading, conflictNote } from './catalogue-kit.js';

const tags = [{ value: 'heading', label: 'Heading' }, { value: 'text', label: 'Text' }, { value: 'url', label: 'Link' }];
const titles = { aboutus: 'About Us', contactus: 'Contact Us', TC: 'Terms & Conditions' };

export async function render(container, context) {
  useStylesheet();
  const answer = await request('GET', '/content');
  if (answer.status !== 200) {
    container.replaceChildren(element('p', { className: 'problem', text: 'The pages cannot be read (' + answer.status + ').' }));
    return;
  }
  const editor = element('div', { className: 'record-editor wide' });
  const pages = element('ul', { className: 'page-list' }, answer.data.map((page) => element('li', {},
    element('a', { href: '#/content', className: 'record-link', text: titles[page.page] || page.page,
      onclick: (event) => { event.preventDefault(); edit(page); } }))));
  container.replaceChildren(sectionHeading('Content pages'), element('div', { className: 'two-columns pages' }, pages, editor));
  if (answer.data.length) edit(answer.data[0]);

  function edit(page) {
    const rows = page.rows.map((row) => ({ ...row }));
    const rowsBox = element('ol', { className: 'content-rows' });
    const preview = element('div', { className: 'phone-page' });
    const status = element('div', { className: 'form-status', 'aria-live': 'polite' });
    const errors = {};
    function draw() {
      rowsBox.replaceChildren(...rows.map((row, index) => {
        const tag = element('select', { 'aria-label': 'Row ' + (index + 1) + ' kind', id: 'row-' + index + '-tag' },
          tags.map((t) => element('option', { value: t.value, text: t.label, selected: t.value === row.tag })));
        tag.addEventListener('change', () => { row.tag = tag.value; drawPreview(); });
        const content = element('textarea', { rows: row.tag === 'url' ? 1 : 3, 'aria-label': 'Row ' + (index + 1) + ' content', id: 'row-' + index + '-content' });
        content.value = row.content;
        content.addEventListener('input', () => { row.content = content.value; drawPreview(); });
        const message = (errors['rows.' + index + '.content'] || '') + ' ' + (errors['rows.' + index + '.tag'] || '');
        return element('li', {}, tag, content,
          element('button', { type: 'button', className: 'small', text: '\u2191', 'aria-label': 'Up', disabled: index === 0, onclick: () => move(index, -1) }),
          element('button', { type: 'button', className: 'small', text: '\u2193', 'aria-label': 'Down', disabled: index === rows.length - 1, onclick: () => move(index, 1) }),
          element('button', { type: 'button', className: 'small danger', text: 'Remove', onclick: () => { rows.splice(index, 1); draw(); } }),
          element('span', { className: 'field-error', id: 'error-rows-' + index, text: message.trim() }));
      }));
      drawPreview();
    }
    function move(index, step) {
      const [row] = rows.splice(index, 1);
      rows.splice(index + step, 0, row);
      draw();
    }
    function drawPreview() {
      let text = 0;
      let link = 0;
      preview.replaceChildren(element('div', { className: 'phone-title', text: (titles[page.page] || page.page).toUpperCase() }),
        ...rows.map((row) => row.tag === 'url'
          ? element('div', { className: 'phone-link' }, element('span', { className: 'phone-button', text: 'Link button ' + (++link) }),
            element('span', { className: 'quiet', text: ' opens ' + row.content }))
          : element('p', { className: row.tag === 'heading' ? 'phone-heading' : 'phone-text', title: 'Text field ' + (++text), text: row.content })));
    }
    const add = element('button', { type: 'button', className: 'secondary', text: 'Add a row', onclick: () => { rows.push({ tag: 'text', content: '' }); draw(); } });
    const save = element('button', { type: 'button', text: 'Save page', onclick: async () => {
      const saved = await request('PUT', '/content/' + encodeURIComponent(page.page), { rows, version: page.version });
      for (const key of Object.keys(errors)) delete errors[key];
      if (saved.status === 422) Object.assign(errors, saved.data.errors);
      status.className = 'form-status ' + (saved.status === 200 ? 'ok' : 'problem');
      status.replaceChildren(saved.status === 200 ? 'Saved.' : saved.status === 409 ? conflictNote(saved.data, () => render(container, context))
        : saved.status === 422 ? 'Some rows need a change: see the messages beside them.' : ((saved.data && saved.data.error) || 'Not saved (' + saved.status + ').'));
      if (saved.status === 200) { page.version = saved.data.version; page.rows = saved.data.rows; }
      draw();
    } });
    draw();
    editor.replaceChildren(element('h2', { text: titles[page.page] || page.page }),
      element('div', { className: 'content-editor' }, element('div', {}, rowsBox,
        element('div', { className: 'form-actions' }, add, save), status),
      element('figure', { className: 'phone-frame' }, preview, element('figcaption', { text: 'As the phone fills the page' }))),
      element('p', { className: 'field-hint', text: 'The app fills its own text fields in order and stops when they run out; rows past them are not shown.' }));
  }
}
