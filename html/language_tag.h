// Whether a text is a well-formed language tag (BCP 47: RFC 5646's syntax,
// subtags not checked against the registry), as the page's lang attribute
// takes it. A well-formed tag holds ASCII letters, digits and '-' alone, so
// it stands in an attribute value as it is.

#ifndef QUILLET_HTML_LANGUAGE_TAG_H_
#define QUILLET_HTML_LANGUAGE_TAG_H_

#include <string_view>

namespace quillet::html {

// True for "en", "de-CH", "zh-Hant-TW", "sr-Latn-RS", "es-419",
// "de-CH-1901", "en-a-bbb-x-ccc", "x-private" and the irregular
// grandfathered tags ("i-klingon"), in any case; false for "", "e", "12",
// "en_GB", "en-", "-en", "en--GB", "en-x", a subtag past 8 characters. The
// grammar's subtags of 5 to 8 letters for languages yet to be registered
// are taken ("english" among them).
bool is_language_tag(std::string_view tag);

}  // namespace quillet::html

#endif  // QUILLET_HTML_LANGUAGE_TAG_H_
