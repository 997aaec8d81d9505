/*
 * Picks a source link's address by number and builds the browser approval address, both by plain
 * joining of strings.
 */
#include "forms/loginform_sites.h"

namespace forms {

std::string SourceLinkUrl(int link, const std::string& baseUrl) {
    switch (link) {
        case 0:
            return kStateGazetteUrl;
        case 1:
            return kEurLexUrl;
        case 2:
            return kCourtActsUrl;
        default:
            return baseUrl + kAllSourcesPath;
    }
}

std::string ApprovalUrl(const std::string& url, const std::string& provider) {
    if (provider.empty()) return url;
    // The url must carry no query of its own, as the question mark is added unconditionally.
    return url + "?provider=" + provider;
}

}  // namespace forms
