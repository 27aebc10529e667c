// The console's JSON API as the sections call it. Every change carries the
// session's CSRF token; a 403 means the session is over, so the page goes
// back to the sign-in form.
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

export async function call(method, path, body) {
  const headers = {};
  if (method !== 'GET') headers['X-CSRF-Token'] = csrfToken;
  if (body !== undefined) headers['Content-Type'] = 'application/json';
  const answer = await fetch('/console/api/' + path, {
    method, headers, credentials: 'same-origin',
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const reply = await answer.json().catch(() => null);
  if (answer.status === 403 && path !== 'session' && !(reply && /CSRF/.test(reply.error || ''))) {
    window.location.replace('/console/' + window.location.hash);
  }
  if (!answer.ok) throw new ApiError(answer.status, reply);
  return reply;
}

export const get = (path) => call('GET', path);
export const post = (path, body) => call('POST', path, body);
export const put = (path, body) => call('PUT', path, body);
export const remove = (path) => call('DELETE', path);
