// The sign-in form: posts the address and password as JSON; on success the
// session cookie is set and the shell page opens.
const form = document.getElementById('sign-in-form');
const error = document.getElementById('sign-in-error');

form.addEventListener('submit', async (event) => {
  event.preventDefault();
  error.textContent = '';
  const body = JSON.stringify({
    email: document.getElementById('email').value,
    password: document.getElementById('password').value,
  });
  try {
    const answer = await fetch('/console/api/session', {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body, credentials: 'same-origin',
    });
    if (answer.ok) {
      window.location.replace('/console/' + window.location.hash);
      return;
    }
    const reply = await answer.json().catch(() => ({}));
    error.textContent = reply.error || ('Sign-in failed (' + answer.status + ')');
  } catch (failure) {
    error.textContent = 'The server cannot be reached.';
  }
});
