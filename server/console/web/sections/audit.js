// #/audit: every change made in the console, newest first, with the values
// before and after.
import { get } from '../api.js';
import { el } from '../dom.js';

function valueText(value) {
  return value === null ? '' : JSON.stringify(value, null, 1);
}

export async function render(container) {
  const entries = await get('audit');
  container.append(el('h1', {}, 'Audit log'));
  const rows = entries.map((entry) => el('tr', { class: 'audit-entry', 'data-kind': entry.kind, 'data-action': entry.action },
    el('td', {}, entry.time),
    el('td', {}, entry.who),
    el('td', {}, entry.action),
    el('td', {}, entry.kind + (entry.recordId ? ' ' + entry.recordId : '')),
    el('td', {}, el('details', {}, el('summary', {}, 'before'), el('pre', {}, valueText(entry.before)))),
    el('td', {}, el('details', {}, el('summary', {}, 'after'), el('pre', {}, valueText(entry.after))))));
  container.append(el('table', { class: 'list', id: 'audit' },
    el('thead', {}, el('tr', {}, ['When', 'Who', 'What', 'Record', 'Before', 'After'].map((h) => el('th', {}, h)))),
    el('tbody', {}, rows)));
}
