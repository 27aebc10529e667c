import { ApiError, call, upload } from '../api.js';

// What the catalogue sections share: calls to the console's API, forms
// whose messages stand beside their fields, the "changed by ... at ..."
// refusal with both versions, and lists put in order by hand.

export function element(tag, attributes = {}, ...children) {
  const made = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    if (value === undefined || value === null || value === false) continue;
    if (name === 'className') made.className = value;
    else if (name === 'text') made.textContent = value;
    else if (name.startsWith('on')) made.addEventListener(name.slice(2), value);
    else made.setAttribute(name, value === true ? '' : value);
  }
  for (const child of children.flat()) {
    if (child === undefined || child === null || child === false) continue;
    made.append(child instanceof Node ? child : document.createTextNode(String(child)));
  }
  return made;
}

let stylesheetAdded = false;
export function useStylesheet() {
  if (stylesheetAdded) return;
  stylesheetAdded = true;
  document.head.append(element('link', { rel: 'stylesheet', href: new URL('catalogue.css', import.meta.url).href }));
}

// { status, data } for any answer, so a refusal can be shown where it
// belongs; a network failure is status 0.
export async function request(method, path, body) {
  try {
    return { status: 200, data: await call(method, path.replace(/^\//, ''), body) };
  } catch (failure) {
    if (failure instanceof ApiError) return { status: failure.status, data: failure.body || {} };
    return { status: 0, data: { error: failure.message } };
  }
}

export async function requestUpload(path, file) {
  try {
    return { status: 200, data: await upload(path.replace(/^\//, ''), file) };
  } catch (failure) {
    if (failure instanceof ApiError) return { status: failure.status, data: failure.body || {} };
    return { status: 0, data: { error: failure.message } };
  }
}

export function formatTime(text) {
  const when = new Date(text);
  return Number.isNaN(when.getTime()) ? text : when.toLocaleString();
}

// A form of labelled fields. `fields`: [{ name, label, type, options, hint }].
export function buildForm(fields, values, onSubmit, submitLabel = 'Save') {
  const inputs = {};
  const messages = {};
  const form = element('form', { className: 'record-form', novalidate: true });
  for (const field of fields) {
    let input;
    if (field.type === 'select') {
      input = element('select', { name: field.name, id: 'field-' + field.name });
      for (const option of field.options) input.append(element('option', { value: option.value, text: option.label }));
    } else if (field.type === 'textarea') {
      input = element('textarea', { name: field.name, id: 'field-' + field.name, rows: 3 });
    } else {
      input = element('input', { name: field.name, id: 'field-' + field.name, type: field.type || 'text' });
    }
    if (values[field.name] !== undefined && values[field.name] !== null) input.value = values[field.name];
    inputs[field.name] = input;
    messages[field.name] = element('span', { className: 'field-error', id: 'error-' + field.name, 'aria-live': 'polite' });
    form.append(element('label', { className: 'field', for: 'field-' + field.name },
      element('span', { className: 'field-label', text: field.label }), input,
      field.hint ? element('span', { className: 'field-hint', text: field.hint }) : null, messages[field.name]));
  }
  const status = element('div', { className: 'form-status', 'aria-live': 'polite' });
  form.append(element('div', { className: 'form-actions' }, element('button', { type: 'submit', text: submitLabel })), status);
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    onSubmit(readForm(fields, inputs));
  });
  return {
    form, inputs, status,
    showErrors(errors) {
      for (const [name, message] of Object.entries(messages)) {
        message.textContent = (errors && errors[name]) || '';
        inputs[name].classList.toggle('has-error', Boolean(errors && errors[name]));
      }
    },
  };
}

function readForm(fields, inputs) {
  const values = {};
  for (const field of fields) {
    const raw = inputs[field.name].value;
    if (field.type === 'number' || field.numeric) values[field.name] = raw.trim() === '' ? null : Number(raw);
    else values[field.name] = raw;
  }
  return values;
}

// Shows what an answer says in a form's status line and beside its
// fields; true when the change was made.
export function showAnswer(answer, formParts, container, onReload) {
  formParts.showErrors(answer.status === 422 ? answer.data.errors : null);
  formParts.status.className = 'form-status';
  if (answer.status >= 200 && answer.status < 300) {
    formParts.status.textContent = 'Saved.';
    formParts.status.classList.add('ok');
    return true;
  }
  formParts.status.classList.add('problem');
  if (answer.status === 422) {
    formParts.status.textContent = answer.data.errors && answer.data.errors.record
      ? answer.data.errors.record : 'Some fields need a change: see the messages beside them.';
  } else if (answer.status === 409) {
    formParts.status.textContent = '';
    formParts.status.append(conflictNote(answer.data, onReload));
  } else {
    formParts.status.textContent = (answer.data && answer.data.error) || 'The server did not take the change (' + answer.status + ').';
  }
  return false;
}

// Both versions side by side, so nothing typed is lost.
export function conflictNote(data, onReload) {
  const rows = [];
  const theirs = data.theirs || {};
  const yours = data.yours || {};
  const names = new Set([...Object.keys(theirs), ...Object.keys(yours)]);
  for (const name of names) {
    if (name === 'version') continue;
    const a = JSON.stringify(theirs[name]);
    const b = JSON.stringify(yours[name]);
    rows.push(element('tr', { className: a === b ? '' : 'differs' },
      element('th', { text: name }), element('td', { text: a === undefined ? '' : a }), element('td', { text: b === undefined ? '' : b })));
  }
  return element('div', { className: 'conflict', role: 'alert' },
    element('p', { className: 'conflict-title', text: 'Not saved: ' + (data.error || 'changed by someone else') + '.' }),
    element('table', {}, element('thead', {}, element('tr', {}, element('th', { text: 'Field' }),
      element('th', { text: 'Saved now' }), element('th', { text: 'Yours' }))), element('tbody', {}, rows)),
    onReload ? element('button', { type: 'button', className: 'secondary', text: 'Load the saved version', onclick: onReload }) : null);
}

// A list whose order is changed with Up and Down, then saved in one go
// under the list's version (a list another editor reordered meanwhile is
// refused with who did it).
export async function orderList(listName, items, describe) {
  const current = await request('GET', 'order/' + listName);
  let version = current.status === 200 ? current.data.version : 0;
  const byId = new Map(items.map((item) => [item.id, item]));
  if (current.status === 200) items = current.data.ids.map((id) => byId.get(id)).filter(Boolean);
  const onSave = async (ids) => {
    const answer = await request('PUT', 'order/' + listName, { ids, version });
    if (answer.status === 200) version = answer.data.version;
    return answer;
  };
  const order = items.slice();
  const list = element('ol', { className: 'order-list', id: 'order-' + listName });
  const save = element('button', { type: 'button', text: 'Save this order', disabled: true, id: 'save-order' });
  const status = element('span', { className: 'form-status', 'aria-live': 'polite' });
  function draw() {
    list.replaceChildren(...order.map((item, index) => element('li', { 'data-id': item.id },
      element('span', { className: 'order-name' }, describe(item)),
      element('button', { type: 'button', className: 'small', 'aria-label': 'Up', text: '\u2191', disabled: index === 0,
        onclick: () => { move(index, -1); } }),
      element('button', { type: 'button', className: 'small', 'aria-label': 'Down', text: '\u2193', disabled: index === order.length - 1,
        onclick: () => { move(index, 1); } }))));
  }
  function move(index, step) {
    const [item] = order.splice(index, 1);
    order.splice(index + step, 0, item);
    save.disabled = false;
    draw();
  }
  save.addEventListener('click', async () => {
    save.disabled = true;
    const answer = await onSave(order.map((item) => item.id));
    const refusal = answer.data && (answer.data.error || (answer.data.errors && answer.data.errors.ids));
    status.textContent = answer.status === 200 ? 'Order saved.' : 'Not saved: ' + (refusal || answer.status) + '.';
    status.className = 'form-status ' + (answer.status === 200 ? 'ok' : 'problem');
    if (answer.status !== 200) save.disabled = false;
  });
  draw();
  return element('div', { className: 'order-box' }, list, element('div', { className: 'form-actions' }, save, status));
}

export function sectionHeading(title, ...extra) {
  return element('div', { className: 'section-heading' }, element('h1', { text: title }), ...extra);
}

export function confirmDelete(what) {
  return window.confirm('Delete ' + what + '? This cannot be undone.');
}
