/*
 * Runs each input through XmlEscape twice, once as text and once as an attribute value, and
 * compares both results with a table row.
 */
#include "orvctl/base/xml.h"

#include <string>

#include <gtest/gtest.h>

namespace orvctl::base {
namespace {

TEST(XmlEscape, MarkupLineEndsAndWhatXmlCannotHold) {
  // U+FFFD in UTF-8, the replacement the escaper writes. EF BF BE below is well-formed UTF-8 for
  // U+FFFE and still becomes this, as does the lone FF.
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string text, in_text, in_attribute;
  } cases[] = {
      {"a<b>&\"c\"", "a&lt;b&gt;&amp;\"c\"", "a&lt;b&gt;&amp;&quot;c&quot;"},
      {"l1\nl2\tx\r", "l1\nl2\tx&#13;", "l1&#10;l2&#9;x&#13;"},
      {"bell\x07 esc\x1b del\x7f", "bell" + r + " esc" + r + " del" + r,
       "bell" + r + " esc" + r + " del" + r},
      {"é ✓ \xEF\xBF\xBE \xff", "é ✓ " + r + " " + r, "é ✓ " + r + " " + r},
      {"]]>", "]]&gt;", "]]&gt;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(XmlEscape(c.text, XmlPlace::kText), c.in_text);
    EXPECT_EQ(XmlEscape(c.text, XmlPlace::kAttribute), c.in_attribute);
  }
}

}  // namespace
}  // namespace orvctl::base
