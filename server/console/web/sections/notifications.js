// #/notifications: compose a notification (title, text, topic, and the
// recipe it opens, chosen from the catalogue), see what the phone will
// show, send it, and read the history of what was sent with the devices
// each reached. The server sends; this page never holds a sender key.
import { ApiError, get, post } from '../api.js';
import { clear, el, showFieldErrors } from '../dom.js';

function timeText(seconds) {
  return new Date(seconds * 1000).toISOString().slice(0, 16).replace('T', ' ') + ' UTC';
}

export async function render(container) {
  const [overview, choices] = await Promise.all([get('notifications'), get('notification-recipes')]);
  const title = el('input', { id: 'notification-title', 'data-field': 'title', maxlength: overview.limits.title, size: 40 });
  const text = el('textarea', { id: 'notification-text', 'data-field': 'text', rows: 3, maxlength: overview.limits.text });
  const topic = el('select', { id: 'notification-topic', 'data-field': 'topic' },
    overview.topics.map((t) => el('option', { value: t.topic }, t.topic + ' (' + t.devices + ' devices)')));
  const recipeFilter = el('input', { id: 'notification-recipe-filter', type: 'search', placeholder: 'Find a recipe',
    'aria-label': 'Find a recipe' });
  const recipe = el('select', { id: 'notification-recipe', 'data-field': 'recipe', 'aria-label': 'Recipe it opens' });
  const preview = el('div', { id: 'notification-preview', class: 'phone-preview', 'aria-live': 'polite' });
  const status = el('p', { class: 'status', role: 'status', id: 'notification-status' });
  const send = el('button', { type: 'submit', id: 'send-notification' }, 'Send…');
  const confirmBox = el('div', { id: 'send-confirm', class: 'confirm', hidden: true });
  const historyBody = el('tbody');
  const form = el('form', { id: 'composer', novalidate: true },
    el('fieldset', {}, el('legend', {}, 'New notification'),
      el('label', {}, 'Title', title),
      el('label', { class: 'wide' }, 'Text', text),
      el('label', {}, 'Topic', topic),
      el('label', {}, 'Opens the recipe', recipeFilter, recipe),
      el('div', { class: 'toolbar' }, send),
      confirmBox, status),
    el('fieldset', {}, el('legend', {}, 'On the phone'), preview,
      el('p', { class: 'preview-note' }, 'The app shows the text under its own heading; the title goes with the message.')));

  function fillRecipes() {
    const wanted = recipeFilter.value.trim().toLowerCase();
    const chosen = recipe.value;
    clear(recipe);
    recipe.append(el('option', { value: '' }, 'No recipe'));
    for (const r of choices.recipes) {
      if (wanted && !r.name.toLowerCase().includes(wanted) && String(r.id) !== chosen) continue;
      recipe.append(el('option', { value: r.id, selected: String(r.id) === chosen }, r.name));
    }
  }

  function draft() {
    return { title: title.value, text: text.value, topic: topic.value,
      recipe: recipe.value === '' ? null : Number(recipe.value) };
  }

  function showPreview(shown) {
    clear(preview);
    preview.dataset.kind = shown.kind;
    if (shown.kind === 'nothing') {
      preview.append(el('p', { class: 'preview-note' }, 'The phone shows nothing for this message.'));
      return;
    }
    if (shown.kind === 'opensRecipe') {
      preview.append(el('p', { class: 'phone-text' }, 'The phone opens “' + shown.recipe + '” at once.'));
      return;
    }
    preview.append(el('div', { class: 'phone-dialog' },
      el('div', { class: 'phone-heading' }, shown.heading),
      el('div', { class: 'phone-text preview-text' }, shown.text),
      el('div', { class: 'phone-buttons' }, shown.buttons.map((b) => el('span', { class: 'phone-button' }, b)))));
    if (shown.recipe) preview.append(el('p', { class: 'preview-note' }, '“Go to Recipe” opens “' + shown.recipe + '”.'));
  }

  let pending = null;
  async function refreshPreview() {
    const asked = draft();
    pending = asked;
    const answer = await post('notification-preview', asked).catch(() => null);
    if (answer && pending === asked) showPreview(answer.preview);
  }
  let timer = null;
  function previewSoon() {
    clearTimeout(timer);
    timer = setTimeout(refreshPreview, 200);
  }

  async function refreshHistory() {
    const latest = await get('notifications');
    clear(historyBody);
    for (const sent of latest.history) {
      historyBody.append(el('tr', { class: 'sent', 'data-id': sent.id },
        el('td', {}, timeText(sent.sentAt)), el('td', {}, sent.sentBy), el('td', {}, sent.title),
        el('td', {}, sent.text), el('td', {}, sent.topic), el('td', {}, sent.recipeName),
        el('td', { class: 'devices' }, String(sent.devices))));
    }
  }

  async function sendNow() {
    confirmBox.hidden = true;
    send.disabled = true;
    status.textContent = 'Sending…';
    try {
      const answer = await post('notifications', draft());
      showFieldErrors(form, {});
      status.textContent = 'Sent to ' + answer.sent.devices + ' devices.';
      await refreshHistory();
    } catch (failure) {
      status.textContent = '';
      if (failure instanceof ApiError && failure.status === 422) showFieldErrors(form, failure.body.errors);
      else status.textContent = failure.message;
    } finally {
      send.disabled = false;
    }
  }

  form.addEventListener('submit', (event) => {
    event.preventDefault();
    const devices = (overview.topics.find((t) => t.topic === topic.value) || { devices: 0 }).devices;
    clear(confirmBox);
    confirmBox.append(el('span', {}, 'Send this to the ' + topic.value + ' topic (' + devices + ' devices now)? '),
      el('button', { type: 'button', id: 'confirm-send', onclick: sendNow }, 'Yes, send'),
      el('button', { type: 'button', onclick: () => { confirmBox.hidden = true; } }, 'Not yet'));
    confirmBox.hidden = false;
  });
  for (const input of [title, text, topic, recipe]) input.addEventListener('input', previewSoon);
  recipeFilter.addEventListener('input', () => { fillRecipes(); previewSoon(); });

  fillRecipes();
  container.append(el('h1', {}, 'Notifications'), form,
    el('h2', {}, 'Sent'),
    el('table', { class: 'list', id: 'notification-history' },
      el('thead', {}, el('tr', {}, ['When', 'Who', 'Title', 'Text', 'Topic', 'Recipe', 'Devices reached'].map((h) => el('th', {}, h)))),
      historyBody));
  await Promise.all([refreshHistory(), refreshPreview()]);
}
