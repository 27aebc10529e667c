// The picture editor used by the recipe editor and the categories section:
// choose a JPEG or PNG, place the 4:3 frame over the part to keep, see it
// as the phone shows it (the recipe page's picture and the list cell's
// thumbnail, or the category cell), and upload it.

import { element, useStylesheet, request, requestUpload } from './catalogue-kit.js';

const shape = 4 / 3;
const workWidth = 480;
// The app's screens in CSS pixels of a common phone: the recipe picture
// spans the width, two list cells share a row.
const phoneWidth = 360;
const cellWidth = 170;

// The editor for a recipe's or category's pictures as they are stored now.
export async function pictureEditorFor(kind, id, onUploaded) {
  const stored = await request('GET', 'pictures/' + kind + '-' + id);
  if (stored.status !== 200) return element('p', { className: 'problem', text: 'The pictures cannot be read (' + stored.status + ').' });
  return pictureEditor({ kind, id, version: stored.data.version, current: stored.data.pictures, onUploaded });
}

// options: { kind: 'recipe' | 'category', id, version, current: [{ label, url }], onUploaded(answer) }
export function pictureEditor(options) {
  useStylesheet();
  const state = { image: null, file: null, frame: null, dragging: null, version: options.version };
  const input = element('input', { type: 'file', accept: 'image/jpeg,image/png', className: 'picture-file',
    'aria-label': 'Picture file' });
  const work = element('canvas', { className: 'crop-canvas', width: workWidth, height: Math.round(workWidth / shape) });
  const zoom = element('input', { type: 'range', min: 20, max: 100, value: 100, className: 'crop-zoom', 'aria-label': 'Frame size' });
  const upload = element('button', { type: 'button', text: 'Upload this picture', disabled: true });
  const status = element('div', { className: 'form-status', 'aria-live': 'polite' });
  const error = element('span', { className: 'field-error', id: 'error-picture' });
  const previews = previewCanvases(options.kind);
  const previewBox = element('div', { className: 'phone-previews empty' }, previews.node);
  const stored = element('div', { className: 'picture-stored' });
  showStored(stored, options.current || []);

  input.addEventListener('change', () => choose(input.files[0]));
  zoom.addEventListener('input', () => { if (state.image) { resizeFrame(Number(zoom.value) / 100); draw(); } });
  work.addEventListener('pointerdown', (event) => {
    if (!state.frame) return;
    state.dragging = { x: event.offsetX, y: event.offsetY, left: state.frame.left, top: state.frame.top };
    work.setPointerCapture(event.pointerId);
  });
  work.addEventListener('pointermove', (event) => {
    if (!state.dragging) return;
    const scale = state.image.naturalWidth / work.width;
    state.frame.left = clamp(state.dragging.left + (event.offsetX - state.dragging.x) * scale, 0, state.image.naturalWidth - state.frame.width);
    state.frame.top = clamp(state.dragging.top + (event.offsetY - state.dragging.y) * scale, 0, state.image.naturalHeight - state.frame.height);
    draw();
  });
  work.addEventListener('pointerup', () => { state.dragging = null; });
  upload.addEventListener('click', send);

  function choose(file) {
    error.textContent = '';
    status.textContent = '';
    if (!file) return;
    if (!/^image\/(jpeg|png)$/.test(file.type)) {
      error.textContent = 'Choose a JPEG or PNG picture.';
      return;
    }
    const image = new Image();
    image.addEventListener('load', () => {
      work.parentElement.classList.remove('empty');
      previewBox.classList.remove('empty');
      state.image = image;
      state.file = file;
      work.height = Math.round(workWidth * image.naturalHeight / image.naturalWidth);
      zoom.value = 100;
      resizeFrame(1);
      upload.disabled = false;
      draw();
    });
    image.addEventListener('error', () => { work.parentElement.classList.add('empty'); previewBox.classList.add('empty');
      error.textContent = 'This browser cannot read the picture; the server may still take it.';
      state.file = file; state.image = null; upload.disabled = false; });
    image.src = URL.createObjectURL(file);
  }

  // The largest 4:3 frame times `share`, kept centred where it was.
  function resizeFrame(share) {
    const w = state.image.naturalWidth;
    const h = state.image.naturalHeight;
    let width = w / h > shape ? h * shape : w;
    width = Math.max(44, width * share);
    const height = width / shape;
    const middle = state.frame ? { x: state.frame.left + state.frame.width / 2, y: state.frame.top + state.frame.height / 2 } : { x: w / 2, y: h / 2 };
    state.frame = { width, height, left: clamp(middle.x - width / 2, 0, w - width), top: clamp(middle.y - height / 2, 0, h - height) };
  }

  function cropText() {
    const f = state.frame;
    const width = Math.round(f.width);
    const height = Math.round(width / shape);
    const left = clamp(Math.round(f.left), 0, state.image.naturalWidth - width);
    const top = clamp(Math.round(f.top), 0, state.image.naturalHeight - height);
    return [left, top, width, height].join(',');
  }

  function draw() {
    const context2d = work.getContext('2d');
    const scale = work.width / state.image.naturalWidth;
    context2d.drawImage(state.image, 0, 0, work.width, work.height);
    context2d.fillStyle = 'rgba(0, 0, 0, 0.45)';
    const f = state.frame;
    const box = [f.left * scale, f.top * scale, f.width * scale, f.height * scale];
    context2d.fillRect(0, 0, work.width, box[1]);
    context2d.fillRect(0, box[1] + box[3], work.width, work.height - box[1] - box[3]);
    context2d.fillRect(0, box[1], box[0], box[3]);
    context2d.fillRect(box[0] + box[2], box[1], work.width - box[0] - box[2], box[3]);
    context2d.strokeStyle = '#ffb347';
    context2d.lineWidth = 2;
    context2d.strokeRect(...box);
    for (const canvas of previews.canvases) {
      canvas.getContext('2d').drawImage(state.image, f.left, f.top, f.width, f.height, 0, 0, canvas.width, canvas.height);
    }
  }

  async function send() {
    upload.disabled = true;
    error.textContent = '';
    status.className = 'form-status';
    status.textContent = 'Uploading\u2026';
    const query = new URLSearchParams({ kind: options.kind, id: String(options.id) });
    if (state.version !== undefined) query.set('version', String(state.version));
    if (state.image) query.set('crop', cropText());
    const answer = await requestUpload('pictures?' + query.toString(), state.file);
    upload.disabled = false;
    if (answer.status === 200) {
      state.version = answer.data.version;
      status.textContent = 'Stored. Phones load it at their next visit.';
      status.classList.add('ok');
      showStored(stored, answer.data.pictures.map((p) => ({ label: p.label, url: p.url })));
      if (options.onUploaded) options.onUploaded(answer.data);
    } else {
      status.classList.add('problem');
      const errors = (answer.data && answer.data.errors) || {};
      error.textContent = errors.picture || errors.crop || '';
      status.textContent = answer.status === 409 ? (answer.data.error || 'Changed by someone else') + '. Reload the record first.'
        : errors.picture || errors.crop ? 'Not stored.' : ((answer.data && answer.data.error) || 'Not stored (' + answer.status + ').');
    }
  }

  return element('section', { className: 'picture-editor' },
    element('h2', { text: 'Picture' }),
    element('div', { className: 'picture-choose' }, input, error),
    element('div', { className: 'picture-work' },
      element('div', { className: 'crop-area empty' }, work,
        element('label', { className: 'crop-zoom-label' }, 'Frame size ', zoom),
        element('p', { className: 'field-hint', text: 'Drag the frame over the part to keep. Phones show it at 4:3.' })),
      previewBox),
    element('div', { className: 'form-actions' }, upload, status),
    element('h3', { text: 'As stored now' }), stored);
}

function previewCanvases(kind) {
  const canvases = [];
  const frame = (label, width, className) => {
    const canvas = element('canvas', { width: width * 2, height: Math.round(width * 2 / shape), className: 'preview-picture ' + className });
    canvases.push(canvas);
    return element('figure', { className: 'phone-frame' }, canvas, element('figcaption', { text: label }));
  };
  const node = kind === 'category'
    ? frame('Category cell (' + cellWidth + ' px wide)', cellWidth, 'cell')
    : element('div', { className: 'preview-pair' }, frame('Recipe page (' + phoneWidth + ' px wide)', phoneWidth, 'page'),
      frame('List cell (' + cellWidth + ' px wide)', cellWidth, 'cell'));
  return { node, canvases };
}

function showStored(container, pictures) {
  container.replaceChildren(...pictures.filter((p) => p.url).map((p) => element('figure', { className: 'stored-picture' },
    element('img', { src: p.url, alt: p.label, className: 'stored-' + p.label.toLowerCase().replace(/[^a-z]+/g, '-') }),
    element('figcaption', { text: p.label }))));
}

function clamp(value, low, high) {
  return Math.min(Math.max(value, low), Math.max(low, high));
}
