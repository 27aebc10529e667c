// #/recipes: the recipe list (search, hide/show, order within a category)
// and #/recipes/ID (or #/recipes/new): the editor, with beside each
// ingredient line the text the phone shows, made by the server with the
// app's own display code.
import { ApiError, get, post, put, remove } from '../api.js';
import { clear, el, showFieldErrors } from '../dom.js';

export async function render(container, context) {
  if (context.route.length > 0) {
    await renderEditor(container, context, context.route[0]);
  } else {
    await renderList(container, context);
  }
}

// --- The list -----------------------------------------------------------------------------------

async function renderList(container, context) {
  const choices = await get('recipe-choices');
  const categoryName = new Map(choices.categories.map((c) => [c.id, c.name]));
  const search = el('input', { id: 'recipe-search', type: 'search', placeholder: 'Search recipes', 'aria-label': 'Search recipes' });
  const category = el('select', { id: 'recipe-category', 'aria-label': 'Category' },
    el('option', { value: '' }, 'All recipes'),
    choices.categories.map((c) => el('option', { value: c.id }, c.name)));
  const body = el('tbody');
  const status = el('p', { class: 'status', role: 'status' });
  const saveOrder = el('button', { type: 'button', id: 'save-order', hidden: true }, 'Save order');
  container.append(
    el('h1', {}, 'Recipes'),
    el('div', { class: 'toolbar' }, search, category,
      el('button', { type: 'button', id: 'new-recipe', onclick: () => context.navigate('#/recipes/new') }, 'New recipe'),
      saveOrder),
    status,
    el('table', { class: 'list', id: 'recipe-list' },
      el('thead', {}, el('tr', {}, ['Recipe', 'Categories', 'Shown', ''].map((h) => el('th', {}, h)))), body));

  let order = null;

  async function refresh() {
    const query = search.value.trim();
    const recipes = await get('recipes' + (query ? '?q=' + encodeURIComponent(query) : ''));
    let shown = recipes;
    order = null;
    saveOrder.hidden = true;
    if (category.value !== '') {
      order = await get('recipe-order/' + category.value);
      const byId = new Map(recipes.map((r) => [r.id, r]));
      shown = order.recipes.map((id) => byId.get(id)).filter((r) => r !== undefined);
      saveOrder.hidden = query !== '';
    }
    clear(body);
    shown.forEach((recipe, index) => body.append(rowOf(recipe, index, shown)));
  }

  // Hidden where the list looks: in the chosen category, or everywhere.
  const isHidden = (recipe) => (category.value === '' ? recipe.hidden : recipe.hiddenIn.includes(Number(category.value)));

  function rowOf(recipe, index, shown) {
    const cells = [
      el('td', {}, el('a', { href: '#/recipes/' + recipe.id, class: 'recipe-name' }, recipe.name)),
      el('td', {}, recipe.categories.map((id) => categoryName.get(id) || String(id)).join(', ')),
      el('td', { class: 'shown-state' }, isHidden(recipe) ? 'hidden' : 'shown'),
      el('td', { class: 'actions' },
        el('button', { type: 'button', class: 'toggle-hidden', onclick: () => toggleHidden(recipe) },
          isHidden(recipe) ? 'Show' : 'Hide'),
        order ? el('button', { type: 'button', class: 'move-up', 'aria-label': 'Move up', disabled: index === 0,
          onclick: () => move(shown, index, -1) }, '↑') : null,
        order ? el('button', { type: 'button', class: 'move-down', 'aria-label': 'Move down',
          disabled: index === shown.length - 1, onclick: () => move(shown, index, 1) }, '↓') : null),
    ];
    return el('tr', { 'data-id': recipe.id }, cells);
  }

  function move(shown, index, step) {
    const moved = shown.splice(index, 1)[0];
    shown.splice(index + step, 0, moved);
    order.recipes = shown.map((r) => r.id);
    clear(body);
    shown.forEach((recipe, k) => body.append(rowOf(recipe, k, shown)));
  }

  async function toggleHidden(summary) {
    try {
      const recipe = await get('recipes/' + summary.id);
      const hide = !isHidden(summary);
      // In a category's list: that listing; in the whole list: every one.
      for (const listing of recipe.categories) {
        if (category.value === '' || listing.id === Number(category.value)) listing.hidden = hide;
      }
      await put('recipes/' + summary.id, recipe);
      status.textContent = recipe.name + (hide ? ' is hidden' : ' is shown');
      await refresh();
    } catch (failure) {
      status.textContent = failure.message;
    }
  }

  saveOrder.addEventListener('click', async () => {
    try {
      const saved = await put('recipe-order/' + category.value, { version: order.version, recipes: order.recipes });
      order.version = saved.version;
      status.textContent = 'Order saved';
      await refresh();
    } catch (failure) {
      status.textContent = failure.message;
    }
  });
  let typing = null;
  search.addEventListener('input', () => {
    clearTimeout(typing);
    typing = setTimeout(() => refresh().catch((f) => { status.textContent = f.message; }), 200);
  });
  category.addEventListener('change', () => refresh().catch((f) => { status.textContent = f.message; }));
  await refresh();
}

// --- The editor ---------------------------------------------------------------------------------

const emptyRecipe = {
  id: 0, version: 0, name: '', synopsis: '', serves: '', prep_time: 0, cook_time: 0, total_time: 0,
  steps: [], video: '', blogurl: '', related: [], categories: [], lines: [],
};

const emptyLine = {
  heading: '', item: 0, value: 0, valueDisplay: '', type: '', ignore: '', optional: '',
  showname: '', showplural: '', ingorder: 0,
};

async function renderEditor(container, context, which) {
  const choices = await get('recipe-choices');
  const isNew = which === 'new';
  let recipe = isNew ? structuredClone(emptyRecipe) : await get('recipes/' + encodeURIComponent(which));
  const form = el('form', { id: 'recipe-editor', class: 'editor', novalidate: true });
  let previewTimer = null;
  let previewAsked = 0;
  container.append(el('p', {}, el('a', { href: '#/recipes' }, '← All recipes')), form);
  build();

  function build() {
    clear(form);
    form.append(
      el('h1', {}, isNew ? 'New recipe' : recipe.name),
      el('div', { id: 'conflict', role: 'alert', hidden: true }),
      el('p', { class: 'status', id: 'save-status', role: 'status' }),
      fieldset('Title and texts',
        textField('Name', 'name', recipe.name),
        el('p', { class: 'preview-note' }, 'On the phone: ', el('span', { id: 'title-preview', class: 'phone-text' })),
        areaField('Synopsis', 'synopsis', recipe.synopsis),
        textField('Serves', 'serves', recipe.serves)),
      fieldset('Times (minutes)',
        timeField('Preparation', 'prep_time', 'prep'), timeField('Cooking', 'cook_time', 'cook'),
        timeField('Total', 'total_time', 'total')),
      fieldset('Method', el('ol', { id: 'steps' }, recipe.steps.map(stepItem)),
        el('button', { type: 'button', id: 'add-step', onclick: () => addStep('') }, 'Add a step')),
      fieldset('Links (https only)', textField('Video', 'video', recipe.video, 'url'),
        textField('Blog page', 'blogurl', recipe.blogurl, 'url')),
      fieldset('Related recipes', relatedPicker()),
      fieldset('Categories', el('table', { class: 'choices', id: 'categories', 'data-field': 'categories' },
        el('tbody', {}, choices.categories.map((c) => {
          const listing = recipe.categories.find((entry) => entry.id === c.id);
          return el('tr', { 'data-category': c.id },
            el('td', {}, el('label', {}, el('input', { type: 'checkbox', class: 'listed', checked: !!listing }), ' ', c.name)),
            el('td', {}, el('label', {}, el('input', { type: 'checkbox', class: 'listing-hidden', checked: !!(listing && listing.hidden) }),
              ' hidden from the app')));
        })))),
      fieldset('Ingredients', el('div', { id: 'lines' }, recipe.lines.map(lineEditor)),
        el('button', { type: 'button', id: 'add-line', onclick: () => addLine() }, 'Add an ingredient line'),
        el('h3', {}, 'As the phone lists them'), el('ul', { id: 'phone-lines', class: 'phone' })),
      el('div', { class: 'toolbar' },
        el('button', { type: 'submit', id: 'save' }, isNew ? 'Create recipe' : 'Save'),
        isNew ? null : el('button', { type: 'button', id: 'delete', class: 'danger', onclick: deleteRecipe }, 'Delete…')));
    form.onsubmit = (event) => { event.preventDefault(); save(); };
    form.oninput = () => schedulePreview();
    form.onchange = () => schedulePreview();
    preview();
  }

  function fieldset(legend, ...children) {
    return el('fieldset', {}, el('legend', {}, legend), children);
  }
  function textField(label, field, value, type = 'text') {
    return el('label', {}, label, el('input', { type, id: 'field-' + field, 'data-field': field, value }));
  }
  function areaField(label, field, value) {
    return el('label', { class: 'wide' }, label, el('textarea', { id: 'field-' + field, 'data-field': field, rows: 3, value }));
  }
  function timeField(label, field, key) {
    return el('label', {}, label,
      el('input', { type: 'number', min: 0, step: 1, id: 'field-' + field, 'data-field': field, value: recipe[field] }),
      el('span', { class: 'phone-text time-preview', id: 'time-' + key }));
  }

  function stepItem(text) {
    const item = el('li', { class: 'step' },
      el('textarea', { class: 'step-text', rows: 2, value: text }),
      el('span', { class: 'row-actions' },
        el('button', { type: 'button', 'aria-label': 'Move step up', onclick: () => shift(item, -1) }, '↑'),
        el('button', { type: 'button', 'aria-label': 'Move step down', onclick: () => shift(item, 1) }, '↓'),
        el('button', { type: 'button', class: 'remove-step', onclick: () => { item.remove(); renumber(); } }, 'Remove')));
    return item;
  }
  function addStep(text) {
    form.querySelector('#steps').append(stepItem(text));
    renumber();
  }
  function shift(item, step) {
    if (step < 0 && item.previousElementSibling) item.previousElementSibling.before(item);
    if (step > 0 && item.nextElementSibling) item.nextElementSibling.after(item);
    renumber();
  }
  function renumber() {
    form.querySelectorAll('#steps .step-text').forEach((area, k) => area.setAttribute('data-field', 'steps.' + k));
    form.querySelectorAll('#lines .line').forEach((line, k) => {
      line.dataset.index = k;
      for (const input of line.querySelectorAll('[data-name]')) input.setAttribute('data-field', 'lines.' + k + '.' + input.dataset.name);
    });
    schedulePreview();
  }

  function relatedPicker() {
    const list = el('ul', { id: 'related', 'data-field': 'related' });
    const picker = el('select', { id: 'related-choice', 'aria-label': 'Recipe to relate' },
      el('option', { value: '' }, 'Choose a recipe…'),
      choices.recipes.filter((name) => name !== recipe.name).map((name) => el('option', { value: name }, name)));
    const add = (name) => list.append(el('li', { class: 'related', 'data-name': name }, name, ' ',
      el('button', { type: 'button', onclick: (event) => event.target.closest('li').remove() }, 'Remove')));
    recipe.related.forEach(add);
    return [list, picker, el('button', { type: 'button', id: 'add-related', onclick: () => {
      if (picker.value && !recipe.related.includes(picker.value)) add(picker.value);
      picker.value = '';
    } }, 'Add')];
  }

  function lineEditor(line) {
    const item = el('select', { 'data-name': 'item', class: 'line-item' },
      el('option', { value: 0 }, 'Choose an ingredient…'),
      choices.ingredients.map((i) => el('option', { value: i.id, selected: i.id === line.item }, i.name)));
    item.value = String(line.item);
    const input = (name, label, value, type = 'text') => el('label', {}, label,
      el('input', { type, 'data-name': name, class: 'line-' + name, value, step: type === 'number' ? 'any' : undefined }));
    const flag = (name, label) => el('label', { class: 'flag' },
      el('input', { type: 'checkbox', 'data-name': name, class: 'line-' + name, checked: String(line[name]).toLowerCase() === 'yes' }), ' ', label);
    const box = el('div', { class: 'line' },
      el('div', { class: 'line-fields' },
        input('heading', 'Heading', line.heading),
        el('label', {}, 'Ingredient', item),
        el('button', { type: 'button', class: 'new-item', onclick: () => newItemForm(box, item) }, 'New ingredient…'),
        input('value', 'Amount', line.value, 'number'),
        input('type', 'Unit type', line.type),
        input('showname', 'Show name', line.showname),
        input('showplural', 'Show plural', line.showplural),
        input('valueDisplay', 'Amount text', line.valueDisplay),
        input('ingorder', 'Order', line.ingorder, 'number'),
        flag('optional', 'optional'), flag('ignore', 'no amount on the shopping list')),
      el('div', { class: 'line-side' },
        el('span', { class: 'preview-note' }, 'On the phone:'), el('span', { class: 'line-preview phone-text' }),
        el('span', { class: 'row-actions' },
          el('button', { type: 'button', 'aria-label': 'Move line up', onclick: () => shift(box, -1) }, '↑'),
          el('button', { type: 'button', 'aria-label': 'Move line down', onclick: () => shift(box, 1) }, '↓'),
          el('button', { type: 'button', class: 'remove-line', onclick: () => { box.remove(); renumber(); } }, 'Remove'))));
    return box;
  }
  function addLine() {
    form.querySelector('#lines').append(lineEditor(structuredClone(emptyLine)));
    renumber();
  }

  function newItemForm(box, select) {
    if (box.querySelector('.new-item-form')) return;
    const name = el('input', { class: 'new-item-name', placeholder: 'Name', 'data-field': 'name' });
    const plural = el('input', { class: 'new-item-plural', placeholder: 'Plural', 'data-field': 'plural' });
    const category = el('select', { class: 'new-item-category', 'data-field': 'category_id' },
      el('option', { value: '' }, 'Shopping category…'),
      choices.shoppingCategories.map((c) => el('option', { value: c.id }, c.name)));
    const panel = el('div', { class: 'new-item-form' }, name, plural, category,
      el('button', { type: 'button', class: 'create-item', onclick: async () => {
        try {
          const made = await post('recipe-ingredients', {
            name: name.value, plural: plural.value, category_id: Number(category.value) || 0,
          });
          choices.ingredients.push(made);
          for (const other of form.querySelectorAll('.line-item')) other.append(el('option', { value: made.id }, made.name));
          select.value = String(made.id);
          panel.remove();
          schedulePreview();
        } catch (failure) {
          if (failure instanceof ApiError && failure.status === 422) showFieldErrors(panel, failure.body.errors);
          else panel.append(el('span', { class: 'field-error' }, failure.message));
        }
      } }, 'Add ingredient'));
    box.querySelector('.line-fields').append(panel);
  }

  function read() {
    const value = (field) => form.querySelector('#field-' + field).value;
    const minutes = (field) => {
      const text = value(field).trim();
      return text === '' ? 0 : Number(text);
    };
    return {
      id: recipe.id, version: recipe.version,
      name: value('name'), synopsis: value('synopsis'), serves: value('serves'),
      prep_time: minutes('prep_time'), cook_time: minutes('cook_time'), total_time: minutes('total_time'),
      steps: [...form.querySelectorAll('#steps .step-text')].map((area) => area.value),
      video: value('video').trim(), blogurl: value('blogurl').trim(),
      related: [...form.querySelectorAll('#related li')].map((li) => li.dataset.name),
      categories: [...form.querySelectorAll('#categories tr')].filter((row) => row.querySelector('.listed').checked)
        .map((row) => ({ id: Number(row.dataset.category), hidden: row.querySelector('.listing-hidden').checked })),
      lines: [...form.querySelectorAll('#lines .line')].map((box) => {
        const of = (name) => box.querySelector('[data-name=' + name + ']');
        const number = (name) => (of(name).value.trim() === '' ? 0 : Number(of(name).value));
        return {
          heading: of('heading').value, item: Number(of('item').value), value: number('value'),
          valueDisplay: of('valueDisplay').value, type: of('type').value, showname: of('showname').value,
          showplural: of('showplural').value, ingorder: number('ingorder'),
          optional: of('optional').checked ? 'yes' : '', ignore: of('ignore').checked ? 'yes' : '',
        };
      }),
    };
  }

  function schedulePreview() {
    clearTimeout(previewTimer);
    previewTimer = setTimeout(preview, 150);
  }
  async function preview() {
    renumberQuietly();
    const asked = ++previewAsked;
    try {
      const shown = await post('ingredient-preview', read());
      // An older answer that arrives late never covers a newer one.
      if (asked !== previewAsked) return;
      form.querySelectorAll('#lines .line-preview').forEach((span, k) => { span.textContent = shown.lines[k] ?? ''; });
      form.querySelector('#title-preview').textContent = shown.title.join(' / ');
      for (const key of ['prep', 'cook', 'total']) form.querySelector('#time-' + key).textContent = shown.times[key];
      const phone = form.querySelector('#phone-lines');
      clear(phone);
      for (const line of shown.shown) {
        if (line.heading) phone.append(el('li', { class: 'phone-heading' }, line.heading));
        phone.append(el('li', { class: 'phone-line' }, '• ' + line.text));
      }
    } catch (failure) {
      form.querySelector('#save-status').textContent = failure.message;
    }
  }
  function renumberQuietly() {
    form.querySelectorAll('#steps .step-text').forEach((area, k) => area.setAttribute('data-field', 'steps.' + k));
    form.querySelectorAll('#lines .line').forEach((line, k) => {
      for (const input of line.querySelectorAll('[data-name]')) input.setAttribute('data-field', 'lines.' + k + '.' + input.dataset.name);
    });
  }

  async function save() {
    const status = form.querySelector('#save-status');
    const conflict = form.querySelector('#conflict');
    status.textContent = 'Saving…';
    conflict.hidden = true;
    showFieldErrors(form, {});
    const sent = read();
    try {
      const saved = isNew ? await post('recipes', sent) : await put('recipes/' + recipe.id, sent);
      recipe = saved;
      if (isNew) {
        context.navigate('#/recipes/' + saved.id);
        return;
      }
      build();
      form.querySelector('#save-status').textContent = 'Saved: phones see it at their next request.';
    } catch (failure) {
      status.textContent = failure.message;
      if (failure instanceof ApiError && failure.status === 422) showFieldErrors(form, failure.body.errors);
      if (failure instanceof ApiError && failure.status === 409) showConflict(conflict, failure.body);
    }
  }

  function showConflict(conflict, body) {
    clear(conflict);
    const fields = ['name', 'synopsis', 'serves', 'prep_time', 'cook_time', 'total_time', 'steps', 'video',
      'blogurl', 'related', 'categories', 'lines'];
    const text = (value) => (typeof value === 'string' ? value : JSON.stringify(value));
    conflict.append(el('p', { class: 'error' }, 'Not saved: ' + body.error + '. Both versions:'),
      el('table', { class: 'list conflict' },
        el('thead', {}, el('tr', {}, el('th', {}, 'Field'), el('th', {}, 'Stored now'), el('th', {}, 'Yours'))),
        el('tbody', {}, fields.filter((f) => body.theirs && text(body.theirs[f]) !== text(body.yours[f])).map((f) =>
          el('tr', {}, el('td', {}, f), el('td', { class: 'theirs' }, text(body.theirs[f])),
            el('td', { class: 'yours' }, text(body.yours[f])))))),
      el('button', { type: 'button', id: 'load-theirs', onclick: () => { recipe = body.theirs; build(); } },
        'Load the stored version'));
    conflict.hidden = false;
  }

  async function deleteRecipe() {
    if (!window.confirm('Delete "' + recipe.name + '"? Phones that keep it in favourites or the planner will '
        + 'find it no longer exists.')) return;
    try {
      await remove('recipes/' + recipe.id + '?version=' + recipe.version);
      context.navigate('#/recipes');
    } catch (failure) {
      form.querySelector('#save-status').textContent = failure.message;
      if (failure instanceof ApiError && failure.status === 409) showConflict(form.querySelector('#conflict'), failure.body);
    }
  }
}
