/*
 * Carries out the account requests: sign-up, sign-in, token renewal, sign-out, profile changes,
 * mails and deletion. Each operation checks its fields, asks the limiters where guessing or
 * flooding is possible, then works through the store and ends in an AccountReply. Helpers hand
 * back either a value or an AccountFailure, or an optional failure where empty means "go on".
 * Tokens and mail codes are given to the store as digests, while the plain text goes into the
 * answer or the mailed link. The collaborators, limits and clock are shared through m_parts.
 */
#include "server/accounts/AccountOperations.h"

#include "server/accounts/AccountAnswers.h"
#include "server/accounts/AccountFieldRules.h"
#include "server/accounts/SecretToken.h"

namespace server::accounts {

namespace {

using Rules = AccountFieldRules;

// Reports the first problem only, in the order presence, size, form. An address of 255 bytes is
// therefore called too long even if it is also badly formed.
std::optional<AccountFailure> emailProblem(const std::string& email)
{
    if (email.empty())
        return AccountFailure::missingEmail();
    if (email.size() > Rules::longestEmail)
        return AccountFailure::fieldTooLong("email");
    if (!Rules::isValidEmail(email))
        return AccountFailure::invalidEmail();
    return std::nullopt;
}

// A password being checked: only its presence and size matter.
std::optional<AccountFailure> passwordProblem(const std::string& password)
{
    if (password.empty())
        return AccountFailure::missingPassword();
    // This limit is in bytes, so 1024 allows 341 characters of three bytes each. It is tested here
    // so that an oversized password never reaches the hasher.
    if (password.size() > Rules::longestPassword)
        return AccountFailure::fieldTooLong("password");
    return std::nullopt;
}

// A password being set: also long enough.
std::optional<AccountFailure> newPasswordProblem(const std::string& password)
{
    if (auto problem = passwordProblem(password))
        return problem;
    // Counted in characters, not bytes: five two-byte letters fill 10 bytes but are still one
    // short of the 6 needed.
    if (Rules::characterCount(password) < Rules::fewestPasswordCharacters)
        return AccountFailure::weakPassword();
    return std::nullopt;
}

// Lets a form report both of its faults in one answer. An empty address with a three-letter
// password gives InvalidArguments holding MissingEmail and WeakPassword, in that order; one fault
// gives that fault itself, and none gives an empty optional.
std::optional<AccountFailure> gather(std::optional<AccountFailure> first, std::optional<AccountFailure> second)
{
    std::vector<AccountFailure> problems;
    // Loops over pointers because a braced list of the optionals themselves would hold const
    // copies, and the problems could not be moved out.
    for (auto* problem : {&first, &second})
        if (*problem)
            problems.push_back(std::move(**problem));
    if (problems.empty())
        return std::nullopt;
    return AccountFailure::several(std::move(problems));
}

// A caller over its own share gets a 429; any other refusal by the gate is put down to the service
// and becomes a 503.
AccountFailure refusalOf(HashingGate::Refusal refusal)
{
    return refusal == HashingGate::Refusal::overShare ? AccountFailure::tooManyAtOnce()
                                                      : AccountFailure::serviceBusy();
}

// Gives null when the outcome holds a value. The pointer leads into the outcome itself, so keep
// the outcome in a named variable for as long as the pointer is used.
template <class T>
const AccountFailure* failureOf(const std::variant<T, AccountFailure>& outcome)
{
    return std::get_if<AccountFailure>(&outcome);
}

// The kind is made a std::string first, since comparing two char pointers would compare addresses,
// not text. Any kind other than verifyKind gets the reset wording, here and in mailBody.
std::string mailSubject(const char* kind)
{
    return std::string(kind) == MailCodeRecord::verifyKind ? "Verify your e-mail address for Brazzly"
                                                            : "Reset your Brazzly password";
}

std::string mailBody(const char* kind, const std::string& link, std::int64_t lifetimeSeconds)
{
    // Whole hours, rounded down: 86400 seconds gives 24 and 3600 gives 1, while 5400 would also
    // read as 1. Lifetimes that are not full hours are thus understated in the mail.
    const std::string hours = std::to_string(lifetimeSeconds / 3600);
    if (std::string(kind) == MailCodeRecord::verifyKind) {
        return "Hello,\n\nFollow this link to verify your e-mail address for Brazzly:\n\n" + link +
               "\n\nThe link works for " + hours + " hours. If you did not create a Brazzly account, "
               "you can ignore this e-mail.\n";
    }
    return "Hello,\n\nFollow this link to choose a new password for your Brazzly account:\n\n" + link +
           "\n\nThe link works for " + hours + " hour(s) and only once. If you did not ask for a new password, "
           "you can ignore this e-mail; your password stays as it is.\n";
}

} // namespace

// Turns a store error into the answer for the client and logs it on the way. Some callers drop the
// returned failure and use it for the log line alone, where the error must not spoil a request
// that has otherwise succeeded.
AccountFailure AccountOperations::storeFailure(const platform::Error& error)
{
    // The first line names the statement and the table; PostgreSQL's
    // DETAIL lines after it may quote a row's values (an address).
    m_parts.log("accounts: storage error: " + error.message.substr(0, error.message.find('\n')));
    // Away for now: the client may try again, and this instance goes on.
    if (error.unavailable)
        return AccountFailure::unavailable(m_parts.retryAfterSeconds);
    return AccountFailure::internalError();
}

// The store's answer has two layers: the Result says whether the query worked, the optional inside
// whether there is such an account. This lookup does no limiting of its own, so the caller has to
// do that first.
AccountOperations::Outcome<AccountRecord> AccountOperations::accountForEmail(const std::string& email)
{
    auto account = m_parts.store.accountByEmail(email);
    if (!account)
        return storeFailure(account.error());
    if (!*account)
        return AccountFailure::userNotFound();
    return std::move(**account);
}

// Finds the session and account behind the idToken field; the operations that need a signed-in
// user start here. A malformed token, an unknown one and one whose account is gone all give the
// same InvalidToken.
AccountOperations::Outcome<AccountOperations::SignedIn> AccountOperations::signedIn(const RequestFields& fields,
                                                                                     std::int64_t now)
{
    const std::string token = fields.text("idToken");
    // Refuses text that cannot be a token before any digest is made or the store is asked.
    if (!SecretToken::hasTokenShape(token))
        return AccountFailure::invalidToken();
    auto session = m_parts.store.sessionByIdToken(SecretToken::digest(token), now);
    if (!session)
        return storeFailure(session.error());
    if (!*session)
        return AccountFailure::invalidToken();
    auto account = m_parts.store.accountById((*session)->accountId);
    if (!account)
        return storeFailure(account.error());
    // Session and account are read by separate calls, so the account may have been deleted in
    // between.
    if (!*account)
        return AccountFailure::invalidToken();
    return SignedIn{std::move(**session), std::move(**account)};
}

// Hashing is costly, so it takes a pass from the gate, under both the source and the address key.
// The pass stays in scope until the function returns and so covers the whole hash.
AccountOperations::Outcome<std::string> AccountOperations::hashPassword(const std::string& password,
                                                                      const std::string& email,
                                                                      const std::string& source)
{
    auto pass = m_parts.gate.enter({source, Rules::emailKey(email)});
    if (auto* refused = std::get_if<HashingGate::Refusal>(&pass))
        return refusalOf(*refused);
    auto hash = m_parts.hasher.hash(password);
    if (!hash) {
        // The cause goes to the log; the client learns only that there was an internal error.
        m_parts.log("accounts: " + hash.errorText());
        return AccountFailure::internalError();
    }
    return std::move(*hash);
}

// Returns empty when the password is right. The order matters: the limiter first, so a refused
// attempt costs no hash, then the gate, then the hasher, and last the limiter is told how it went.
// The account may be null for an address that has none.
std::optional<AccountFailure> AccountOperations::checkPassword(const AccountRecord* account,
                                                               const std::string& email, const std::string& password,
                                                               std::int64_t now, const std::string& source)
{
    // Counted by the address typed, so one without an account is limited
    // exactly like one with.
    const std::string key = Rules::emailKey(email);
    // Names the user by id, or not at all, so the typed address stays out of the log.
    const std::string who = account ? "user " + account->userId : std::string("an address without an account");
    auto verdict = m_parts.limiter.check(key, source, now);
    if (!verdict)
        return storeFailure(verdict.error());
    switch (*verdict) {
    case SignInLimiter::Verdict::allowed:
        break;
    case SignInLimiter::Verdict::limitedHere:
        m_parts.log("accounts: password check refused, too many failures from one address: " + who);
        return AccountFailure::tooManyRequests();
    case SignInLimiter::Verdict::slowedDown:
        m_parts.log("accounts: password check refused, too many failures on the account: " + who);
        return AccountFailure::slowDown();
    }
    bool matches = false;
    {
        // The inner block ends the life of this pass before the result is recorded, and before
        // hashPassword may ask for another under the same source and key. Without it, one sign-in
        // could hold two passes at once.
        auto pass = m_parts.gate.enter({source, key});
        // Leaves before anything is recorded, so being turned away by the gate does not count as a
        // failed password.
        if (auto* refused = std::get_if<HashingGate::Refusal>(&pass))
            return refusalOf(*refused);
        // Without an account the hasher is still called, so an unknown address goes through the
        // limiter, the gate and a password check like a known one.
        matches = account ? m_parts.hasher.verify(account->passwordHash, password)
                          : m_parts.hasher.verifyAgainstNoAccount(password);
    }
    if (!matches) {
        // The failure is recorded before the client is told. If that cannot be done, the answer is
        // the storage failure and does not reveal that the password was wrong.
        if (auto recorded = m_parts.limiter.recordFailure(key, source, now); !recorded)
            return storeFailure(recorded.error());
        if (!account)
            return AccountFailure::userNotFound();
        m_parts.log("accounts: wrong password: " + who);
        return AccountFailure::wrongPassword();
    }
    // A right password is also refused when the success cannot be recorded.
    if (auto recorded = m_parts.limiter.recordSuccess(key, source, now); !recorded)
        return storeFailure(recorded.error());
    if (m_parts.hasher.needsRehash(account->passwordHash)) {
        // Made at other limits than today's: store a hash at the current ones.
        auto hash = hashPassword(password, email, source);
        // The password was right, so nothing that goes wrong here stops the sign-in. If the gate
        // refuses or the store fails, the old hash stays and the next sign-in tries again.
        if (auto* stored = std::get_if<std::string>(&hash))
            if (auto updated = m_parts.store.setPasswordHash(account->id, *stored); !updated)
                storeFailure(updated.error());
    }
    return std::nullopt;
}

// Expects a caller that has already proved who the user is; nothing is checked here. The plain
// tokens exist only in the reply, so a lost answer cannot be repeated from the store.
AccountReply AccountOperations::newSession(const AccountRecord& account, std::int64_t now)
{
    // Expired entries are cleared as a side task of each new session. A failure here is logged and
    // the sign-in goes on.
    if (auto tidied = m_parts.store.deleteExpired(now); !tidied)
        storeFailure(tidied.error());
    const std::string idToken = SecretToken::make();
    const std::string refreshToken = SecretToken::make();
    SessionRecord session;
    session.accountId = account.id;
    session.idTokenDigest = SecretToken::digest(idToken);
    // Expiry is stored as a point in time. With the default lifetimes and now at 1000000, the id
    // token ends at 1003600 and the refresh token at 3592000.
    session.idExpiresAt = now + m_parts.lifetimes.idToken;
    session.refreshTokenDigest = SecretToken::digest(refreshToken);
    session.refreshExpiresAt = now + m_parts.lifetimes.refreshToken;
    // Starts the period in which deleteAccount accepts this session as a recent login.
    session.authTime = now;
    if (auto added = m_parts.store.addSession(session); !added)
        return AccountAnswers::failure(storeFailure(added.error()));
    return AccountAnswers::session(account, idToken, refreshToken, m_parts.lifetimes.idToken);
}

// Works on its own copy of the session and writes it back whole, so fields not set here keep their
// values. The caller chooses authTime, because new tokens alone do not prove a new password check.
AccountReply AccountOperations::renewSession(SessionRecord session, const AccountRecord& account, std::int64_t now,
                                             std::int64_t authTime)
{
    // Both tokens change, so a stolen refresh token works once at most; the
    // one replaced still works once more for a short while, in case the
    // answer never reached the app's store.
    const std::string idToken = SecretToken::make();
    const std::string refreshToken = SecretToken::make();
    // Has to come before refreshTokenDigest is overwritten below; otherwise the new token would be
    // noted as the previous one and the old token would have no grace period.
    session.previousRefreshDigest = session.refreshTokenDigest;
    session.previousRefreshUntil = now + m_parts.lifetimes.refreshGrace;
    session.idTokenDigest = SecretToken::digest(idToken);
    session.idExpiresAt = now + m_parts.lifetimes.idToken;
    session.refreshTokenDigest = SecretToken::digest(refreshToken);
    session.refreshExpiresAt = now + m_parts.lifetimes.refreshToken;
    session.authTime = authTime;
    if (auto updated = m_parts.store.updateSession(session); !updated)
        return AccountAnswers::failure(storeFailure(updated.error()));
    return AccountAnswers::session(account, idToken, refreshToken, m_parts.lifetimes.idToken);
}

// Stores a fresh code and queues the mail that carries it. The caller must have asked mayMail
// first, as no limit is applied here.
std::optional<AccountFailure> AccountOperations::mailLink(const AccountRecord& account, const char* kind,
                                                          std::int64_t now)
{
    const bool verify = std::string(kind) == MailCodeRecord::verifyKind;
    const std::int64_t lifetime = verify ? m_parts.lifetimes.verifyLink : m_parts.lifetimes.resetLink;
    const std::string code = SecretToken::make();
    // The code is stored before the mail is queued, so a link that reaches the user has a record
    // to match. If composing or queueing then fails, the record is not removed here and simply
    // runs out at its expiry.
    MailCodeRecord record{SecretToken::digest(code), account.id, kind, now + lifetime};
    if (auto added = m_parts.store.addMailCode(record); !added)
        return storeFailure(added.error());
    // The plain code appears only in this link; the store has nothing but its digest.
    const std::string link = m_parts.linkBase + (verify ? "/verify?code=" : "/reset?code=") + code;
    auto mail = m_parts.outbox.compose({account.email, mailSubject(kind), mailBody(kind, link, lifetime), kind}, now);
    if (!mail) {
        m_parts.log("accounts: cannot make a mail: " + mail.errorText());
        return AccountFailure::internalError();
    }
    // Committed before the answer; the sender's thread sends it.
    if (auto queued = m_parts.mailSender.enqueue(*mail); !queued) {
        m_parts.log("accounts: cannot queue a mail");
        return storeFailure(queued.error());
    }
    m_parts.log("accounts: mail " + mail->name + " queued for user " + account.userId);
    return std::nullopt;
}

// Empty means the mail may go. The limit is asked per kind, address key and source, so
// verification and reset mails are told apart. The text in who is for the log, which lets callers
// avoid writing an address there.
std::optional<AccountFailure> AccountOperations::mayMail(const char* kind, const std::string& email,
                                                         const std::string& source, std::int64_t now,
                                                         const std::string& who)
{
    auto allowed = m_parts.mailLimiter.allow(kind, Rules::emailKey(email), source, now);
    if (!allowed)
        return storeFailure(allowed.error());
    if (*allowed)
        return std::nullopt;
    m_parts.log(std::string("accounts: no ") + kind + " mail written, the limit is reached: " + who);
    return AccountFailure::tooManyMails();
}

// Validates, takes a place from the sign-up limit, creates the account and signs the user in at
// once. One clock reading serves all the steps, so the place taken and the place given back carry
// the same time.
AccountReply AccountOperations::signUp(const RequestFields& fields, const std::string& source)
{
    const std::string email = fields.text("email");
    const std::string password = fields.text("password");
    if (auto problem = gather(emailProblem(email), newPasswordProblem(password)))
        return AccountAnswers::failure(*problem);
    // Before the lookup: at its limit a source learns nothing more.
    const std::int64_t now = m_parts.clock();
    auto taken = m_parts.signUpLimiter.take(source, now);
    if (!taken)
        return AccountAnswers::failure(storeFailure(taken.error()));
    if (!*taken) {
        m_parts.log("accounts: sign-up refused, too many new accounts from one address");
        return AccountAnswers::failure(AccountFailure::tooManySignUps());
    }
    auto created = createAccount(email, password, source, now);
    if (auto* failure = failureOf(created)) {
        // A sign-up that made no account, for example because the address was taken or the gate
        // was full, does not use up the source's allowance. If giving the place back fails, that
        // is only logged and the client still gets the original reason.
        if (auto given = m_parts.signUpLimiter.giveBack(source, now); !given)
            storeFailure(given.error());
        return AccountAnswers::failure(*failure);
    }
    const AccountRecord& account = std::get<AccountRecord>(created);
    m_parts.log("accounts: account created: user " + account.userId);
    // From here the account exists. If the session cannot be stored, the client gets that failure
    // but the account and the place taken remain, and the user can sign in later.
    return newSession(account, now);
}

AccountOperations::Outcome<AccountRecord> AccountOperations::createAccount(const std::string& email,
                                                                         const std::string& password,
                                                                         const std::string& source,
                                                                         std::int64_t now)
{
    // Checked before hashing too, so a taken address costs no hash; the
    // unique index still decides when two sign-ups race.
    auto existing = m_parts.store.accountByEmail(email);
    if (!existing)
        return storeFailure(existing.error());
    if (*existing)
        return AccountFailure::emailAlreadyInUse();
    auto hash = hashPassword(password, email, source);
    if (auto* failure = failureOf(hash))
        return *failure;
    // An empty optional from this call means that another sign-up took the address after the
    // lookup above. It gets the same EmailAlreadyInUse answer as the early check.
    auto created = m_parts.store.createAccount(email, std::get<std::string>(hash), now);
    if (!created)
        return storeFailure(created.error());
    if (!*created)
        return AccountFailure::emailAlreadyInUse();
    return std::move(**created);
}

// The account is looked up first, but whether it exists is not answered until checkPassword has
// applied its limits.
AccountReply AccountOperations::signIn(const RequestFields& fields, const std::string& source)
{
    const std::string email = fields.text("email");
    const std::string password = fields.text("password");
    if (auto problem = gather(emailProblem(email), passwordProblem(password)))
        return AccountAnswers::failure(*problem);
    auto account = m_parts.store.accountByEmail(email);
    if (!account)
        return AccountAnswers::failure(storeFailure(account.error()));
    // A missing account becomes a null pointer, which checkPassword accepts, so both cases take
    // the same route.
    const AccountRecord* found = *account ? &**account : nullptr;
    const std::int64_t now = m_parts.clock();
    if (auto refused = checkPassword(found, email, password, now, source))
        return AccountAnswers::failure(*refused);
    if (!found)
        return AccountAnswers::failure(AccountFailure::userNotFound());
    m_parts.log("accounts: signed in: user " + found->userId);
    return newSession(*found, now);
}

// Swaps a refresh token for a new pair without a password. No source limit applies here, so the
// second parameter stays unnamed.
AccountReply AccountOperations::refresh(const RequestFields& fields, const std::string&)
{
    const std::string token = fields.text("refreshToken");
    if (!SecretToken::hasTokenShape(token))
        return AccountAnswers::failure(AccountFailure::invalidToken());
    const std::int64_t now = m_parts.clock();
    // Both tokens are made before the store is asked, because finding the session and replacing
    // its tokens is a single store call. If the old token is not accepted, the new ones are
    // dropped unused.
    const std::string idToken = SecretToken::make();
    const std::string refreshToken = SecretToken::make();
    AccountStore::NewTokens tokens{SecretToken::digest(idToken), now + m_parts.lifetimes.idToken,
                                   SecretToken::digest(refreshToken), now + m_parts.lifetimes.refreshToken};
    auto session =
        m_parts.store.renewByRefreshToken(SecretToken::digest(token), now, m_parts.lifetimes.refreshGrace, tokens);
    if (!session)
        return AccountAnswers::failure(storeFailure(session.error()));
    if (!*session)
        return AccountAnswers::failure(AccountFailure::invalidToken());
    auto account = m_parts.store.accountById((*session)->accountId);
    if (!account)
        return AccountAnswers::failure(storeFailure(account.error()));
    // The account is read after the renewal; if it is gone, the new tokens are never sent out.
    if (!*account)
        return AccountAnswers::failure(AccountFailure::invalidToken());
    // The client is told a duration, not a point in time: 3600 with the default lifetime.
    return AccountAnswers::session(**account, idToken, refreshToken, m_parts.lifetimes.idToken);
}

// Both fields are optional and are tried one after the other, so a request may end a session by
// either token. With no usable token at all the answer is still a plain success.
AccountReply AccountOperations::signOut(const RequestFields& fields, const std::string&)
{
    // Either token names the session; an unknown or used-up one has
    // nothing left to end, which is what was asked.
    std::optional<std::int64_t> ended;
    const std::string refreshToken = fields.text("refreshToken");
    if (SecretToken::hasTokenShape(refreshToken)) {
        auto found = m_parts.store.endSessionOfRefreshToken(SecretToken::digest(refreshToken), m_parts.clock());
        if (!found)
            return AccountAnswers::failure(storeFailure(found.error()));
        ended = *found;
    }
    const std::string idToken = fields.text("idToken");
    if (SecretToken::hasTokenShape(idToken)) {
        auto found = m_parts.store.endSessionOfIdToken(SecretToken::digest(idToken));
        if (!found)
            return AccountAnswers::failure(storeFailure(found.error()));
        // Assigned only when a session was found. The refresh token may already have ended it, and
        // an unguarded assignment would then erase the account id needed for the log line.
        if (*found)
            ended = *found;
    }
    if (ended) {
        // This lookup serves the log alone, so an error in it does not change the answer.
        auto account = m_parts.store.accountById(*ended);
        if (account && *account)
            m_parts.log("accounts: signed out: user " + (*account)->userId);
    }
    return AccountAnswers::done();
}

AccountReply AccountOperations::getUser(const RequestFields& fields, const std::string&)
{
    auto user = signedIn(fields, m_parts.clock());
    if (auto* failure = failureOf(user))
        return AccountAnswers::failure(*failure);
    return AccountAnswers::user(std::get<SignedIn>(user).account);
}

AccountReply AccountOperations::updateProfile(const RequestFields& fields, const std::string&)
{
    auto user = signedIn(fields, m_parts.clock());
    if (auto* failure = failureOf(user))
        return AccountAnswers::failure(*failure);
    // A copy, so the new name can be put into the answer without reading the account again.
    AccountRecord account = std::get<SignedIn>(user).account;
    // Without the field nothing is written, and the answer is the profile as it stands.
    if (!fields.has("displayName"))
        return AccountAnswers::user(account);
    const std::string name = fields.text("displayName");
    // The limit is in bytes, so a name in a multi-byte script may hold fewer than 256 characters.
    if (name.size() > Rules::longestDisplayName)
        return AccountAnswers::failure(AccountFailure::fieldTooLong("displayName"));
    if (!Rules::isCleanText(name))
        return AccountAnswers::failure(AccountFailure::invalidDisplayName());
    if (auto set = m_parts.store.setDisplayName(account.id, name); !set)
        return AccountAnswers::failure(storeFailure(set.error()));
    // Changed only after the store has accepted the name, so the answer never shows one that was
    // not saved.
    account.displayName = name;
    return AccountAnswers::user(account);
}

AccountReply AccountOperations::sendVerification(const RequestFields& fields, const std::string& source)
{
    const std::int64_t now = m_parts.clock();
    auto user = signedIn(fields, now);
    if (auto* failure = failureOf(user))
        return AccountAnswers::failure(*failure);
    const AccountRecord& account = std::get<SignedIn>(user).account;
    // The limit is keyed by the account's stored address, not by anything in the request. It is
    // asked before mailLink, so a refused request leaves no code behind.
    if (auto refused = mayMail(MailCodeRecord::verifyKind, account.email, source, now, "user " + account.userId))
        return AccountAnswers::failure(*refused);
    if (auto failed = mailLink(account, MailCodeRecord::verifyKind, now))
        return AccountAnswers::failure(*failed);
    return AccountAnswers::done();
}

// Asks a signed-in user for the password again, so that steps needing a recent login are open to
// the session. It needs a valid id token as well as the credentials.
AccountReply AccountOperations::reauthenticate(const RequestFields& fields, const std::string& source)
{
    const std::int64_t now = m_parts.clock();
    auto user = signedIn(fields, now);
    if (auto* failure = failureOf(user))
        return AccountAnswers::failure(*failure);
    SignedIn& current = std::get<SignedIn>(user);
    const std::string email = fields.text("email");
    const std::string password = fields.text("password");
    if (auto problem = gather(emailProblem(email), passwordProblem(password)))
        return AccountAnswers::failure(*problem);
    auto account = m_parts.store.accountByEmail(email);
    if (!account)
        return AccountAnswers::failure(storeFailure(account.error()));
    // An address without an account still goes through checkPassword, so trying addresses here
    // counts against the same limits as at sign-in.
    if (!*account) {
        auto refused = checkPassword(nullptr, email, password, now, source);
        return AccountAnswers::failure(refused ? *refused : AccountFailure::userNotFound());
    }
    // Compared before the password is looked at, so another account's password is never tested
    // here and no failure is counted against that account.
    if ((*account)->id != current.account.id)
        return AccountAnswers::failure(AccountFailure::userMismatch());
    if (auto refused = checkPassword(&current.account, email, password, now, source))
        return AccountAnswers::failure(*refused);
    // The second now becomes the session's authTime, which restarts the recent-login period. The
    // client must keep the new tokens, since the current id token is replaced.
    return renewSession(current.session, current.account, now, now);
}

AccountReply AccountOperations::deleteAccount(const RequestFields& fields, const std::string&)
{
    const std::int64_t now = m_parts.clock();
    auto user = signedIn(fields, now);
    if (auto* failure = failureOf(user))
        return AccountAnswers::failure(*failure);
    const SignedIn& current = std::get<SignedIn>(user);
    // A valid id token is not enough, as it may be up to an hour old by default. With a limit of
    // 300 and an authTime of 1000, deletion still works at 1300 and is refused from 1301.
    if (now - current.session.authTime > m_parts.lifetimes.recentLogin)
        return AccountAnswers::failure(AccountFailure::requiresRecentLogin());
    if (auto deleted = m_parts.store.deleteAccount(current.account.id); !deleted)
        return AccountAnswers::failure(storeFailure(deleted.error()));
    // Clears what the limiter holds under this address key. The account is already gone, so a
    // failure is only logged and the client is still told that the deletion worked.
    if (auto forgotten = m_parts.limiter.forget(current.account.emailKey); !forgotten)
        storeFailure(forgotten.error());
    m_parts.log("accounts: account deleted: user " + current.account.userId);
    return AccountAnswers::done();
}

// Needs no session, since the user cannot sign in. It changes neither the password nor any
// session; its effects are a stored code and a queued mail.
AccountReply AccountOperations::sendPasswordReset(const RequestFields& fields, const std::string& source)
{
    const std::string email = fields.text("email");
    if (auto problem = emailProblem(email))
        return AccountAnswers::failure(*problem);
    const std::int64_t now = m_parts.clock();
    // Counted before the lookup: over the limit, an address with an account
    // and one without get the same answer.
    if (auto refused = mayMail(MailCodeRecord::resetKind, email, source, now, "an address asked for a reset"))
        return AccountAnswers::failure(*refused);
    auto account = accountForEmail(email);
    if (auto* failure = failureOf(account))
        return AccountAnswers::failure(*failure);
    // The mail goes to the address stored with the account, not to the text typed in the request.
    if (auto failed = mailLink(std::get<AccountRecord>(account), MailCodeRecord::resetKind, now))
        return AccountAnswers::failure(*failed);
    return AccountAnswers::done();
}

} // namespace server::accounts
