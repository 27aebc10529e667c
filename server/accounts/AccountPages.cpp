/*
 * Builds complete HTML documents as strings and keeps no state between calls. Each public builder
 * puts together a body fragment, runs the request, account and mail text in it through escape(),
 * and hands it to page(), which adds the head, the inline style and the heading. page() escapes
 * the title but inserts the body as it stands, so escaping has to be finished before a fragment
 * gets there. The caller picks the status and wraps the string in a reply.
 */
#include "server/accounts/AccountPages.h"

#include "server/accounts/AccountFieldRules.h"

namespace server::accounts {

// Works in one pass over the input, so an ampersand it writes itself is not escaped again: "a<b"
// becomes "a&lt;b" and not "a&amp;lt;b". Both kinds of quote are replaced, which makes the result
// fit inside a quoted attribute as well as between tags. Bytes of multi-byte UTF-8 characters
// match no case and pass through unchanged.
std::string AccountPages::escape(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&#39;"; break;
        default: escaped.push_back(c);
        }
    }
    return escaped;
}

// The style sits inside the page because the content policy of AccountReply::html permits inline
// styles and nothing else to load; a linked stylesheet or a script would be blocked.
std::string AccountPages::page(const std::string& title, const std::string& bodyHtml)
{
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>" + escape(title) + "</title>"
           "<style>body{font-family:sans-serif;max-width:40em;margin:2em auto;padding:0 1em}"
           "table{border-collapse:collapse}td,th{padding:.3em .6em;border-bottom:1px solid #ccc;text-align:left}"
           ".problem{color:#a00}</style></head><body>\n<h1>" + escape(title) + "</h1>\n" + bodyHtml +
           "\n</body></html>\n";
}

std::string AccountPages::emailVerified(const std::string& email)
{
    return page("E-mail address verified",
                "<p>The address <strong>" + escape(email) + "</strong> is verified. You can go back to the app.</p>");
}

std::string AccountPages::linkNotValid()
{
    return page("Link not valid", "<p>This link is not valid, has been used already or has expired. "
                                  "Ask the app for a new e-mail.</p>");
}

// The code travels as a hidden field, so the post carries it in its body together with the new
// password. The minimum length in the form binds the browser only, not a request made without it.
std::string AccountPages::resetForm(const std::string& action, const std::string& code, const std::string& email,
                                    const std::string& problem)
{
    std::string body;
    if (!problem.empty())
        body += "<p class=\"problem\">" + escape(problem) + "</p>\n";
    body += "<p>Choose a new password for <strong>" + escape(email) + "</strong>.</p>\n"
            "<form method=\"post\" action=\"" + escape(action) + "\">\n"
            "<input type=\"hidden\" name=\"code\" value=\"" + escape(code) + "\">\n"
            "<p><label>New password <input type=\"password\" name=\"password\" autocomplete=\"new-password\" "
            "minlength=\"" + std::to_string(AccountFieldRules::fewestPasswordCharacters) + "\" required></label></p>\n"
            "<p><button type=\"submit\">Set password</button></p>\n"
            "</form>";
    return page("Reset your password", body);
}

std::string AccountPages::passwordChanged(const std::string& email)
{
    return page("Password changed", "<p>The password for <strong>" + escape(email) +
                                        "</strong> has been changed. Sign in with it in the app.</p>");
}

std::string AccountPages::outbox(const std::vector<OutboxMail>& mails)
{
    // The rows below keep the order of the vector, so the words "newest first" depend on the order
    // the caller passes.
    std::string body = "<p>Mails the service has sent, newest first. This page exists in development mode only.</p>\n";
    if (mails.empty())
        return page("Mail outbox", body + "<p>No mails yet.</p>");
    body += "<table>\n<tr><th>Date</th><th>To</th><th>Subject</th><th>Links</th></tr>\n";
    for (const OutboxMail& mail : mails) {
        body += "<tr><td>" + escape(mail.date) + "</td><td>" + escape(mail.to) + "</td><td>" + escape(mail.subject) +
                "</td><td>";
        for (const std::string& link : mail.links)
            body += "<a href=\"" + escape(link) + "\">" + escape(link) + "</a><br>";
        body += "</td></tr>\n";
    }
    body += "</table>";
    return page("Mail outbox", body);
}

std::string AccountPages::failure(const std::string& message)
{
    return page("Something went wrong", "<p>" + escape(message) + "</p>");
}

} // namespace server::accounts
