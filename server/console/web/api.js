// The console's JSON API as the sections call it. Every change carries the
// session's CSRF token; a read refused with 403 means the session is over,
// so the page goes back to the sign-in form.
let csrfToken = '';

export function setCsrfToken(token) {
  csrfToken = token;
}

export class ApiError extends Error {
  constructor(status, body) {
    super((body && body.error) || ('The server answered ' + status));
    this.status = status;
    this.body = body || {};
  }
}

// A change refused because the session is over keeps the page (and what
// the editor typed): signed in again in another tab, the save is tried
// again with that session's token.
const sessionOver = 'Not saved: the session has ended. Sign in again in another tab '
  + '(what you typed stays here), then save again.';

async function send(method, path, body, contentType) {
  const headers = {};
  if (method !== 'GET') headers['X-CSRF-Token'] = csrfToken;
  if (contentType) headers['Content-Type'] = contentType;
  const answer = await fetch('/console/api/' + path, { method, headers, credentials: 'same-origin', body });
  return { status: answer.status, ok: answer.ok, reply: await answer.json().catch(() => null) };
}

// The token of the browser's session now, if it has one.
async function renewedToken() {
  const answer = await fetch('/console/api/session', { credentials: 'same-origin' });
  const reply = await answer.json().catch(() => null);
  if (!answer.ok || !reply || !reply.csrfToken || reply.csrfToken === csrfToken) return false;
  csrfToken = reply.csrfToken;
  return true;
}

async function answered(method, path, body, contentType) {
  let answer = await send(method, path, body, contentType);
  if (answer.status !== 403 || path === 'session') return answer;
  if (method === 'GET') {
    window.location.replace('/console/' + window.location.hash);
    return answer;
  }
  if (await renewedToken()) answer = await send(method, path, body, contentType);
  if (answer.status === 403 && !(answer.reply && /CSRF/.test(answer.reply.error || ''))) {
    answer.reply = { error: sessionOver };
  }
  return answer;
}

export async function call(method, path, body) {
  const answer = await answered(method, path, body === undefined ? undefined : JSON.stringify(body),
    body === undefined ? null : 'application/json');
  if (!answer.ok) throw new ApiError(answer.status, answer.reply);
  return answer.reply;
}

// A picture's bytes as the body (the console's one upload), with the token.
export async function upload(path, file) {
  const answer = await answered('POST', path, file, file.type || 'application/octet-stream');
  if (!answer.ok) throw new ApiError(answer.status, answer.reply);
  return answer.reply;
}

export const get = (path) => call('GET', path);
export const post = (path, body) => call('POST', path, body);
export const put = (path, body) => call('PUT', path, body);
export const remove = (path) => call('DELETE', path);
