/*
 * Answers the links sent by mail, with each step ending in an HTML page. Verification takes the
 * code and marks the address in one store call. A reset takes two requests: the form only looks
 * the code up and carries it along, and the submit checks it again, hashes the new password inside
 * a turn of the gate and only then uses the code up. Codes reach the store as digests. Store calls
 * answer on two levels: an error becomes a storage failure page, an empty result the "not valid"
 * page.
 */
#include "server/accounts/LinkPages.h"

#include "server/accounts/AccountFieldRules.h"
#include "server/accounts/AccountPages.h"
#include "server/accounts/RequestFields.h"
#include "server/accounts/SecretToken.h"
#include "server/accounts/SourceAddress.h"

namespace server::accounts {

namespace {

std::string codeOf(const AccountRequest& request)
{
    // A link without a code and one with an empty code are treated alike.
    auto found = request.query.find("code");
    return found == request.query.end() ? std::string() : found->second;
}

// One page for malformed, unknown and no longer usable codes, so the reply does not tell which it
// was.
AccountReply notValid()
{
    return AccountReply::html(400, AccountPages::linkNotValid());
}

// What the form says about a new password, or "" when it will do.
std::string newPasswordProblem(const std::string& password)
{
    if (password.empty())
        return "Enter a new password.";
    // The upper limit is compared with the size in bytes, while the lower one goes by
    // characterCount.
    if (password.size() > AccountFieldRules::longestPassword)
        return "The password is too long.";
    if (AccountFieldRules::characterCount(password) < AccountFieldRules::fewestPasswordCharacters)
        return "The password needs at least " + std::to_string(AccountFieldRules::fewestPasswordCharacters) +
               " characters.";
    return {};
}

} // namespace

AccountReply LinkPages::storeFailure(const platform::Error& error)
{
    // Without PostgreSQL's DETAIL lines, which may quote a row's values.
    m_parts.log("accounts: storage error: " + error.message.substr(0, error.message.find('\n')));
    // Only an unavailable store is worth trying again, so only this reply names a wait in
    // Retry-After.
    if (error.unavailable) {
        AccountReply reply = AccountReply::html(
            503, AccountPages::failure("The service is unavailable for a moment. Try again shortly."));
        reply.headers.emplace_back("Retry-After", std::to_string(m_parts.retryAfterSeconds));
        return reply;
    }
    return AccountReply::html(500, AccountPages::failure("The service could not finish the request."));
}

AccountReply LinkPages::verify(const AccountRequest& request)
{
    const std::string code = codeOf(request);
    if (!SecretToken::hasTokenShape(code))
        return notValid();
    auto account = m_parts.store.useVerifyCode(SecretToken::digest(code), m_parts.clock());
    if (!account)
        return storeFailure(account.error());
    if (!*account)
        return notValid();
    m_parts.log("accounts: address verified: user " + (*account)->userId);
    return AccountReply::html(200, AccountPages::emailVerified((*account)->email));
}

AccountReply LinkPages::resetForm(const AccountRequest& request)
{
    const std::string code = codeOf(request);
    if (!SecretToken::hasTokenShape(code))
        return notValid();
    // Looks the code up without using it, so opening or reloading the form leaves it good for the
    // submit.
    auto account = m_parts.store.accountForMailCode(MailCodeRecord::resetKind, SecretToken::digest(code),
                                                    m_parts.clock());
    if (!account)
        return storeFailure(account.error());
    if (!*account)
        return notValid();
    // The code goes into the form because the submit reads it from the posted body, not from the
    // query.
    return AccountReply::html(200, AccountPages::resetForm(m_parts.prefix + "/reset", code, (*account)->email, ""));
}

// Checks run from cheap to costly, and the code is used up last, so a refused password, a busy
// gate or a failed hash leaves it usable for another try. Once the password is stored, failing to
// forget the old failures is only logged, since the change itself stands.
AccountReply LinkPages::resetSubmit(const AccountRequest& request)
{
    if (request.body.size() > RequestFields::largestBody)
        return AccountReply::html(413, AccountPages::failure("The form is too large."));
    auto form = RequestFields::parseForm(request.body);
    if (!form)
        return AccountReply::html(400, AccountPages::failure("The form could not be read."));
    const std::string code = form->text("code");
    const std::string password = form->text("password");
    if (!SecretToken::hasTokenShape(code))
        return notValid();
    const std::string digest = SecretToken::digest(code);
    // Asked before hashing, so an invalid code costs no turn at the gate; it also gives the
    // account key the gate needs.
    auto account = m_parts.store.accountForMailCode(MailCodeRecord::resetKind, digest, m_parts.clock());
    if (!account)
        return storeFailure(account.error());
    if (!*account)
        return notValid();
    if (std::string problem = newPasswordProblem(password); !problem.empty()) {
        return AccountReply::html(
            400, AccountPages::resetForm(m_parts.prefix + "/reset", code, (*account)->email, problem));
    }
    // Declared outside the block so that the hash outlives the pass. The block ends the turn
    // before the store is called, and another request can hash meanwhile.
    std::string hash;
    {
        auto pass = m_parts.gate.enter({SourceAddress::keyOf(request.remoteAddress), (*account)->emailKey});
        if (std::holds_alternative<HashingGate::Refusal>(pass))
            return AccountReply::html(503, AccountPages::failure("The service is busy. Try again shortly."));
        auto made = m_parts.hasher.hash(password);
        if (!made) {
            m_parts.log("accounts: " + made.errorText());
            return AccountReply::html(500, AccountPages::failure("The service could not finish the request."));
        }
        hash = std::move(*made);
    }
    // The code is taken only now, in one transaction with the new hash, so
    // two forms sent at once cannot both set a password.
    auto changed = m_parts.store.useResetCode(digest, m_parts.clock(), hash);
    if (!changed)
        return storeFailure(changed.error());
    // Empty when the code stopped being valid after the lookup above, for example because another
    // form used it during the hashing.
    if (!*changed)
        return notValid();
    // Whoever reset the password holds the mailbox: the failures so far
    // were not theirs.
    if (auto forgotten = m_parts.limiter.forget((*changed)->emailKey); !forgotten)
        m_parts.log("accounts: storage error: " + forgotten.errorText());
    m_parts.log("accounts: password changed by reset link: user " + (*changed)->userId);
    return AccountReply::html(200, AccountPages::passwordChanged((*changed)->email));
}

} // namespace server::accounts
