// #/insight: what the app reports, over a chosen period: ingredients put
// on shopping lists, visits to the store, the survey answers and the
// devices of each push topic. Tables sort by any column; the charts are
// drawn by the server; every table downloads as CSV.
import { ApiError, get } from '../api.js';
import { clear, el } from '../dom.js';

function query(period) {
  return '?from=' + encodeURIComponent(period.from) + '&to=' + encodeURIComponent(period.to);
}

// A table whose header cells sort it, numbers as numbers.
function sortableTable(id, columns, rows) {
  const body = el('tbody');
  let sortedBy = -1;
  let ascending = true;
  const heads = columns.map((column, index) => el('th', {},
    el('button', { type: 'button', class: 'sort', onclick: () => sortBy(index) }, column.title)));
  function fill() {
    clear(body);
    for (const row of rows) {
      body.append(el('tr', {}, columns.map((column) => el('td', { class: column.numeric ? 'number' : null },
        column.show ? column.show(row) : String(row[column.key])))));
    }
  }
  function sortBy(index) {
    ascending = sortedBy === index ? !ascending : !columns[index].numeric;
    sortedBy = index;
    const key = columns[index].key;
    rows.sort((a, b) => {
      const order = columns[index].numeric ? a[key] - b[key] : String(a[key]).localeCompare(String(b[key]));
      return ascending ? order : -order;
    });
    heads.forEach((head, k) => head.setAttribute('aria-sort', k === index ? (ascending ? 'ascending' : 'descending') : 'none'));
    fill();
  }
  fill();
  return el('table', { class: 'list sortable', id }, el('thead', {}, el('tr', {}, heads)), body);
}

function download(which, period) {
  return el('a', { class: 'csv', id: 'csv-' + which, href: '/console/api/insight-csv/' + which + query(period),
    download: 'brazzly-' + which + '.csv' }, 'Download CSV');
}

function chart(which, period, label) {
  return el('img', { class: 'chart', id: 'chart-' + which, alt: label,
    src: '/console/api/insight-charts/' + which + query(period) });
}

export async function render(container) {
  const from = el('input', { type: 'date', id: 'insight-from', 'data-field': 'period', 'aria-label': 'From' });
  const to = el('input', { type: 'date', id: 'insight-to', 'aria-label': 'To' });
  const error = el('p', { class: 'error', role: 'alert' });
  const figures = el('div', { id: 'insight-figures' });
  const form = el('form', { class: 'toolbar', id: 'insight-period' },
    el('label', {}, 'From', from), el('label', {}, 'To', to),
    el('button', { type: 'submit' }, 'Show'));
  container.append(el('h1', {}, 'Insight'), form, error, figures);

  async function show(asked) {
    error.textContent = '';
    let answer;
    try {
      answer = await get('insight' + (asked ? query(asked) : ''));
    } catch (failure) {
      error.textContent = failure instanceof ApiError && failure.body.errors ? failure.body.errors.period : failure.message;
      return;
    }
    const period = answer.period;
    from.value = period.from;
    to.value = period.to;
    clear(figures);
    const surveys = answer.surveys;
    figures.append(
      el('section', { id: 'insight-ingredients' },
        el('h2', {}, 'Added to shopping lists'), chart('ingredients', period, 'Ingredients added per day'),
        el('div', { class: 'toolbar' }, download('ingredients', period)),
        sortableTable('ingredient-table', [
          { title: 'Ingredient', key: 'name' }, { title: 'Item', key: 'item', numeric: true },
          { title: 'Times added', key: 'added', numeric: true }], answer.ingredients)),
      el('section', { id: 'insight-visits' },
        el('h2', {}, 'Store visits'), chart('visits', period, 'Store visits per day'),
        el('div', { class: 'toolbar' }, download('visits', period)),
        sortableTable('visit-table', [{ title: 'Day', key: 'day' }, { title: 'Visits', key: 'count', numeric: true }],
          answer.visits.filter((day) => day.count > 0))),
      el('section', { id: 'insight-surveys' },
        el('h2', {}, 'Survey (' + surveys.answers + ' answers saved in the period'
          + (surveys.undated ? ', ' + surveys.undated + ' of them undated, from before saves were dated' : '') + ')'),
        el('div', { class: 'toolbar' }, download('surveys', period)),
        sortableTable('survey-table', [
          { title: 'Rating', key: 'name' },
          { title: 'Average', key: 'average', numeric: true, show: (a) => a.average.toFixed(2) },
          { title: 'Rated', key: 'rated', numeric: true },
          ...[0, 1, 2, 3, 4, 5].map((n) => ({ title: n === 0 ? 'Not rated' : n + '★', key: 'stars' + n, numeric: true }))],
        surveys.aspects.map((a) => Object.assign({}, a, ...a.stars.map((count, n) => ({ ['stars' + n]: count }))))),
        sortableTable('comment-table', [{ title: 'User', key: 'userid' }, { title: 'Comment', key: 'comment' }],
          surveys.comments)),
      el('section', { id: 'insight-devices' },
        el('h2', {}, 'Registered devices per topic'),
        el('div', { class: 'toolbar' }, download('devices', period)),
        sortableTable('device-table', [{ title: 'Topic', key: 'topic' }, { title: 'Devices', key: 'devices', numeric: true }],
          answer.devices)));
  }

  form.addEventListener('submit', (event) => {
    event.preventDefault();
    show({ from: from.value, to: to.value });
  });
  await show(null);
}
