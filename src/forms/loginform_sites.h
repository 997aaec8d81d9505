// Web addresses the sign-in, consent and about windows open in the browser.
// The service base URL itself is api::ServiceBaseUrl() (built in, with the
// VANDRILEX_SERVICE_URL override); these are the official sources of law.
#pragma once

#include <string>

namespace forms {

// The official State Gazette ("Държавен вестник").
inline constexpr const char* kStateGazetteUrl = "https://dv.parliament.bg";
// The EU law portal.
inline constexpr const char* kEurLexUrl = "https://eur-lex.europa.eu";
// The national portal of published court acts.
inline constexpr const char* kCourtActsUrl = "https://legalacts.justice.bg";

// Service pages, appended to the base URL.
inline constexpr const char* kSignUpPath = "/accounts/signup/";
inline constexpr const char* kPasswordResetPath = "/accounts/password/reset/";
inline constexpr const char* kAllSourcesPath = "/iztochnitsi";

// The site of a source link: 0, 1, 2 the three official sites,
// kAllSourcesLink (or any other number) the service's own list of sources.
inline constexpr int kAllSourcesLink = -1;
std::string SourceLinkUrl(int link, const std::string& baseUrl);

// The browser sign-in page: the approval URL with "?provider=" and the
// provider appended; the bare URL when provider is empty.
std::string ApprovalUrl(const std::string& url, const std::string& provider);

}  // namespace forms
