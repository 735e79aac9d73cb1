/*
 * Checks how Url::parse splits or refuses an address, how Url::join resolves a redirect location
 * against a parsed base, and which text and kind an HttpError carries. A failing ASSERT inside a
 * loop leaves the whole test, so the rows after it do not run, while a failing EXPECT lets the row
 * go on. Refusals are compared by their full message, so rewording one breaks these tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "zorva/fetch/http/url.h"

namespace zorva::fetch::http {
namespace {

// One input and the parts expected of it. The host is lower-cased and without brackets, the path
// keeps the query but not the fragment, and display drops the query and a default port. The host
// header restores the brackets and a non-default port.
struct ReadUrl {
    std::string text;
    std::string host, path;
    std::uint16_t port;
    bool https;
    std::string display, host_header;
};

TEST(Url, ReadsAddressesIntoTheirParts) {
    const ReadUrl cases[] = {
        {"https://MyHost/Path?q=1#frag", "myhost", "/Path?q=1", 443, true, "https://myhost/Path", "myhost"},
        {"http://[::1]:8080/a?b", "::1", "/a?b", 8080, false, "http://[::1]:8080/a", "[::1]:8080"},
        {"https://h:443/x", "h", "/x", 443, true, "https://h/x", "h"},
        {"https://h:8443/x", "h", "/x", 8443, true, "https://h:8443/x", "h:8443"},
        {"http://h:80", "h", "/", 80, false, "http://h/", "h"},
        {"http://h?x=1", "h", "/?x=1", 80, false, "http://h/", "h"},
        {"https://h:+8443/", "h", "/", 8443, true, "https://h:8443/", "h:8443"},
        {"  https://h/a \t\n", "h", "/a", 443, true, "https://h/a", "h"},
        {"https://[::1]/", "::1", "/", 443, true, "https://[::1]/", "[::1]"},
        {"http://a:b:80/", "a:b", "/", 80, false, "http://[a:b]/", "[a:b]"},
        {"https://h/caf\xc3\xa9", "h", "/caf\xc3\xa9", 443, true, "https://h/caf\xc3\xa9", "h"},
        {"https://Under_Score.example.COM/P", "under_score.example.com", "/P", 443, true,
         "https://under_score.example.com/P", "under_score.example.com"},
    };
    for (const ReadUrl& c : cases) {
        SCOPED_TRACE(c.text);
        const auto url = Url::parse(c.text);
        ASSERT_TRUE(url) << url.error().message();
        EXPECT_EQ(url->host, c.host);
        EXPECT_EQ(url->path, c.path);
        EXPECT_EQ(url->port, c.port);
        EXPECT_EQ(url->https, c.https);
        EXPECT_EQ(url->display(), c.display);
        EXPECT_EQ(url->host_header(), c.host_header);
    }
}

TEST(Url, RefusesWhatItCannotUse) {
    // The scheme is matched by case, unlike the host. Some literals are split before the b because
    // the hex escape would otherwise take it as another digit. The bytes C2 85 are U+0085, a
    // control character outside ASCII.
    const std::pair<std::string, std::string> cases[] = {
        {"HTTPS://h/", "only http:// and https:// are supported"},
        {"ftp://h/", "only http:// and https:// are supported"},
        {"h/x", "only http:// and https:// are supported"},
        {"https://h/a b", "contains spaces or control characters"},
        {"https://h/a\x7f", "contains spaces or control characters"},
        {"https://h/a\xc2\x85" "b", "contains spaces or control characters"},
        {"https://h/a\x01" "b", "contains spaces or control characters"},
        {"https://h:0/", "bad port"},
        {"https://h:65536/", "bad port"},
        {"https://h:+/", "bad port"},
        {"https://h:-1/", "bad port"},
        {"https://h:/", "bad port"},
        {"https://h:8x/", "bad port"},
        {"https://[::1]:/", "bad port"},
        {"https:///x", "bad host name"},
        {"https://:80/x", "bad host name"},
        {"https://h%/x", "bad host name"},
        {"https://[fe80::1%eth0]/", "bad host name"},
        {"https://h\xc3\xa9/", "bad host name"},
        {"https://%:0/", "bad port"},  // the port is checked before the host
        {"https://user:pw@h/", "user names and passwords in URLs are not supported"},
        {"https://[::1/", "unterminated IPv6 address"},
        {"https://[::1]x/", "unexpected text after IPv6 address"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        const auto url = Url::parse(text);
        ASSERT_FALSE(url);
        EXPECT_EQ(url.error().reason(), HttpError::Reason::Url);
        EXPECT_EQ(url.error().message(), "unusable URL: " + message);
    }
}

TEST(Url, LimitsTheLengthBeforeTrimming) {
    // The head has 10 characters, so full is 10 + 16374 = 16384, exactly the limit. 16383
    // characters and a space also make 16384 and pass; full and a space make 16385 and are
    // refused, though trimming would bring them back to 16384.
    const std::string head = "https://h/";
    const std::string full = head + std::string(16384 - head.size(), 'a');
    EXPECT_TRUE(Url::parse(full));
    EXPECT_TRUE(Url::parse(full.substr(0, 16383) + " "));
    const auto longer = Url::parse(full + " ");
    ASSERT_FALSE(longer);
    EXPECT_EQ(longer.error().message(), "unusable URL: URL exceeds 16 KiB");
}

TEST(Url, JoinsRedirectTargets) {
    // A relative location replaces what follows the last slash of the base path, query included,
    // and dot segments stay as written. A colon marks a scheme only with text before it and no
    // slash in between, so :x and b/c:d are relative.
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"https://h/a/b/c", "../x", "https://h/a/b/../x"},
        {"https://h/a/b?q", "", "https://h/a/"},
        {"https://h/a/b?q", "?x", "https://h/a/?x"},
        {"http://h/a", "//other/f", "http://other/f"},
        {"https://h:8443/a/b", "/root?k", "https://h:8443/root?k"},
        {"https://h:8443/a/b", "c", "https://h:8443/a/c"},
        {"http://[::1]:81/a/b", "c", "http://[::1]:81/a/c"},
        {"http://h/a", "https://z/y", "https://z/y"},
        {"https://h/a", " https://z/y ", "https://z/y"},
        {"https://h/a", ":x", "https://h/:x"},
        {"https://h/d/a", "b/c:d", "https://h/d/b/c:d"},
    };
    for (const auto& [from, location, to] : cases) {
        SCOPED_TRACE(from + " + " + location);
        const auto base = Url::parse(from);
        ASSERT_TRUE(base);
        const auto joined = Url::join(*base, location);
        ASSERT_TRUE(joined) << joined.error().message();
        // The expected text goes through the same parser, so parsed parts are compared, not
        // spelling.
        const auto expected = Url::parse(to);
        ASSERT_TRUE(expected);
        EXPECT_EQ(*joined, *expected);
    }
    // The origin always writes the port, so a relative target on a default port reads the same.
    EXPECT_EQ(Url::join(*Url::parse("https://h/a/b?q"), "")->path, "/a/");
}

TEST(Url, RefusesRedirectTargets) {
    // The step from http up to https is accepted in JoinsRedirectTargets; the step down is refused
    // here. For an unsupported scheme the message quotes the location only up to its colon.
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"https://h/a", "http://h/b", "redirect from https to http refused"},
        {"https://h/a", "mailto:someone@h", "redirect to an unsupported location `mailto:`"},
        {"https://h/a", "ftp://h/f", "redirect to an unsupported location `ftp:`"},
        {"https://h/a", "//user@h/f", "user names and passwords in URLs are not supported"},
        {"https://h/a", "/a b", "contains spaces or control characters"},
        {"http://h/a", "HTTP://x/", "redirect to an unsupported location `HTTP:`"},
    };
    for (const auto& [from, location, message] : cases) {
        SCOPED_TRACE(from + " + " + location);
        // The base is dereferenced unchecked, so the first text of each row must itself parse.
        const auto joined = Url::join(*Url::parse(from), location);
        ASSERT_FALSE(joined);
        EXPECT_EQ(joined.error().reason(), HttpError::Reason::Url);
        EXPECT_EQ(joined.error().message(), "unusable URL: " + message);
    }
}

TEST(Url, ErrorTextsAndKinds) {
    // Four of the seven share ErrorKind::Io, so the kind alone does not tell a failed connection
    // from a stall. HttpError::io passes its text on without a prefix.
    const std::tuple<HttpError, std::string, base::ErrorKind> cases[] = {
        {HttpError::url("x"), "unusable URL: x", base::ErrorKind::Invalid},
        {HttpError::connect("h: no address"), "could not connect: h: no address", base::ErrorKind::Io},
        {HttpError::stalled(), "the server stopped sending data", base::ErrorKind::Io},
        {HttpError::cancelled(), "cancelled", base::ErrorKind::Cancelled},
        {HttpError::tls("bad"), "secure connection failed: bad", base::ErrorKind::Io},
        {HttpError::protocol("bad status line"), "unexpected response: bad status line", base::ErrorKind::Malformed},
        {HttpError::io("reset"), "reset", base::ErrorKind::Io},
    };
    for (const auto& [error, text, kind] : cases) {
        EXPECT_EQ(error.message(), text);
        EXPECT_EQ(error.kind(), kind) << text;
    }
}

}  // namespace
}  // namespace zorva::fetch::http
