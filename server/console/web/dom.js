// Small helpers to build the sections' elements without HTML strings, so
// no text from the catalogue is ever read as markup.
export function el(tag, attributes = {}, ...children) {
  const element = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    if (value === undefined || value === null || value === false) continue;
    if (name.startsWith('on')) element.addEventListener(name.slice(2), value);
    else if (name === 'value') element.value = value;
    else if (name === 'checked') element.checked = value;
    else element.setAttribute(name, value === true ? '' : String(value));
  }
  for (const child of children.flat(Infinity)) {
    if (child === undefined || child === null || child === false) continue;
    element.append(child instanceof Node ? child : document.createTextNode(String(child)));
  }
  return element;
}

export function clear(element) {
  while (element.firstChild) element.firstChild.remove();
}

// Puts each field's message beside its input (inputs carry data-field).
export function showFieldErrors(container, errors) {
  for (const old of container.querySelectorAll('.field-error')) old.remove();
  for (const input of container.querySelectorAll('.invalid')) input.classList.remove('invalid');
  for (const [field, message] of Object.entries(errors || {})) {
    const input = container.querySelector('[data-field="' + CSS.escape(field) + '"]');
    const note = el('span', { class: 'field-error', 'data-error-for': field }, message);
    if (input) {
      input.classList.add('invalid');
      input.after(note);
    } else {
      container.prepend(note);
    }
  }
}
