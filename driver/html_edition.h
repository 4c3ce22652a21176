// The HTML edition of quillet-html: its help text and its writer, the page
// of html/html_page.h, for the command line of driver/edition_command.h.

#ifndef QUILLET_DRIVER_HTML_EDITION_H_
#define QUILLET_DRIVER_HTML_EDITION_H_

#include "driver/edition_command.h"

namespace quillet {

extern const Edition kHtmlEdition;

}  // namespace quillet

#endif  // QUILLET_DRIVER_HTML_EDITION_H_
