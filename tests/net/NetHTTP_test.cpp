#include "net/NetHTTP.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "net/NetCoderMIME.h"
#include "net/NetPageFetcher.h"
#include "HTTPTestServer.h"
#include "ExpectThrow.h"

using namespace net;
using httptest::Conn;
using httptest::HTTPTestServer;
using httptest::requestLine;
using httptest::response;
using testsupport::expectThrowWith;

namespace {

std::string okResponse(const std::string& body, const std::string& headers = "") {
    return response("HTTP/1.1 200 OK", headers, body);
}

// Runs one GET and returns the body; the client is closed afterwards as
// the program does.
std::string fetch(TNetHTTP& http, const std::string& url) {
    rtl::TStringStream body;
    http.GetToStream(url, body);
    return body.dataString();
}

// Serves every request head of a connection with answer(head).
HTTPTestServer::Script serveEach(std::function<std::string(const std::string&)> answer) {
    return [answer](Conn& conn) {
        for (std::string head = conn.readHead(); !head.empty(); head = conn.readHead())
            if (!conn.send(answer(head))) return;
    };
}

}  // namespace

TEST(NetHTTP, FirstGetSendsExactlyTheProgramHeadInOneSend) {
    std::string firstReceive;
    HTTPTestServer server([&firstReceive](Conn& conn) {
        // The head leaves in one send, so one receive on loopback holds all of it.
        pollfd p{conn.fd(), POLLIN, 0};
        ::poll(&p, 1, 5000);
        char buffer[65536];
        const ssize_t n = ::recv(conn.fd(), buffer, sizeof buffer, 0);
        if (n > 0) firstReceive.assign(buffer, static_cast<size_t>(n));
        conn.send(okResponse("x"));
    });
    TNetHTTP http;
    ConfigurePageFetcher(http);
    EXPECT_EQ(fetch(http, server.url("/dir/page?x")), "x");
    EXPECT_EQ(firstReceive,
              "GET /dir/page?x HTTP/1.1\r\n"
              "Content-Type: text/html\r\n"
              "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"
              "Accept: text/html, */*\r\n"
              "User-Agent: Mozilla/3.0 (compatible; Tessaly)\r\n\r\n");
    EXPECT_EQ(http.HopCount(), 0);
    EXPECT_EQ(http.Response().StatusCode(), 200);
}

TEST(NetHTTP, DefaultsOfANewClient) {
    TNetHTTP http;
    EXPECT_EQ(http.AuthRetries, 3);
    EXPECT_TRUE(http.AllowCookies);
    EXPECT_FALSE(http.HandleRedirects);
    EXPECT_EQ(http.ProtocolVersion, pv1_1);
    EXPECT_EQ(http.RedirectMaximum, 15);
    EXPECT_EQ(http.HTTPOptions, 0u);
    EXPECT_EQ(http.Port(), 80);
    EXPECT_TRUE(http.URL().Port.empty());
    EXPECT_EQ(http.Request().ContentType, "text/html");
    EXPECT_EQ(http.Request().Accept, "text/html, */*");
    EXPECT_EQ(http.Request().UserAgent, "Mozilla/3.0 (compatible; Tessaly)");
    EXPECT_EQ(http.Request().ContentLength(), -1);
    EXPECT_TRUE(http.ProxyParams().ProxyServer().empty());
    EXPECT_EQ(http.ProxyParams().ProxyPort(), 0);
    EXPECT_EQ(http.CookieManager(), nullptr);
    http.SetPort(8080);
    http.SetHost("h.example");
    EXPECT_EQ(http.URL().Port, "8080");
    EXPECT_EQ(http.URL().Host, "h.example");
}

TEST(NetHTTP, InterimHeadIsSkippedAndCookiesOfBothHeadsGoLastOnTheNextRequest) {
    HTTPTestServer server(serveEach([](const std::string& head) {
        if (requestLine(head).find("/first") != std::string::npos)
            return std::string("HTTP/1.1 100 Continue\r\nSet-Cookie: a=1; path=/\r\n\r\n") +
                   okResponse("hello", "Set-Cookie: b=2; path=/\r\n");
        return okResponse("again");
    }));
    TNetHTTP http;
    ConfigurePageFetcher(http);
    EXPECT_EQ(fetch(http, server.url("/first")), "hello");
    EXPECT_EQ(http.Response().StatusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(fetch(http, server.url("/second")), "again");
    const auto heads = server.requests();
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_EQ(heads[0].find("Cookie"), std::string::npos);
    const std::string& second = heads[1];
    const size_t cookie = second.find("Cookie: ");
    ASSERT_NE(cookie, std::string::npos) << second;
    EXPECT_NE(second.find("a=1", cookie), std::string::npos);
    EXPECT_NE(second.find("b=2", cookie), std::string::npos);
    // The Cookie line is the last header line.
    EXPECT_EQ(second.find("\r\n", cookie), second.size() - 4);
    EXPECT_EQ(server.connections(), 1);  // the kept connection served both
}

TEST(NetHTTP, NoContentAndZeroLengthReadNothingAndTheConnectionGoesOn) {
    HTTPTestServer server(serveEach([](const std::string& head) {
        const std::string line = requestLine(head);
        if (line.find("/nocontent") != std::string::npos)
            return std::string("HTTP/1.1 204 No Content\r\nContent-Length: 10\r\n\r\n");
        if (line.find("/empty") != std::string::npos) return okResponse("");
        return okResponse("next");
    }));
    TNetHTTP http;
    ConfigurePageFetcher(http);
    http.ReadTimeout = 3000;  // a wrong wait for body bytes fails instead of hanging
    EXPECT_EQ(fetch(http, server.url("/nocontent")), "");
    EXPECT_EQ(fetch(http, server.url("/empty")), "");
    EXPECT_EQ(fetch(http, server.url("/after")), "next");
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST(NetHTTP, ErrorStatusesRaiseWithStatusLineCodeAndBody) {
    HTTPTestServer blank([](Conn& conn) {
        conn.readHead();
        conn.send("\r\n\r\n");  // an empty status line, then the close ends its body
    });
    HTTPTestServer server(serveEach([](const std::string& head) {
        const std::string line = requestLine(head);
        if (line.find("/missing") != std::string::npos)
            return response("HTTP/1.1 404 Not Found", "", "no such page");
        if (line.find("/notmod") != std::string::npos)  // no length, connection kept open
            return std::string("HTTP/1.1 304 Not Modified\r\n\r\n");
        return std::string("HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nok");
    }));
    TNetHTTP http;
    ConfigurePageFetcher(http);
    expectThrowWith<ENetHTTPProtocolException>([&] { fetch(http, server.url("/missing")); }, "HTTP/1.1 404 Not Found",
                                               [&](const ENetHTTPProtocolException& e) {
                                                   EXPECT_EQ(e.ReplyCode(), 404);
                                                   EXPECT_EQ(e.ErrorBody(), "no such page");
                                                   EXPECT_STREQ(e.className(), "ENetHTTPProtocolException");
                                               });
    EXPECT_EQ(http.Response().StatusLine, "HTTP/1.1 404 Not Found");
    const auto start = std::chrono::steady_clock::now();
    expectThrowWith<ENetHTTPProtocolException>(
        [&] { fetch(http, server.url("/notmod")); }, "HTTP/1.1 304 Not Modified",
        [&](const ENetHTTPProtocolException& e) { EXPECT_EQ(e.ReplyCode(), 304); });
    // A 304 has no body: no wait for one.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_EQ(fetch(http, server.url("/noreason")), "ok");
    EXPECT_EQ(http.Response().StatusCode(), 200);
    expectThrowWith<ENetHTTPProtocolException>(
        [&] { fetch(http, blank.url("/blank")); }, "",
        [&](const ENetHTTPProtocolException& e) { EXPECT_EQ(e.ReplyCode(), -1); });
}

TEST(NetHTTP, RelativeAndAbsoluteRedirectTargetsResolve) {
    HTTPTestServer other(serveEach([](const std::string&) { return okResponse("other host"); }));
    const std::string otherURL = "http://localhost:" + std::to_string(other.port()) + "/elsewhere";
    HTTPTestServer server([otherURL](Conn& conn) {
        for (std::string head = conn.readHead(); !head.empty(); head = conn.readHead()) {
            const std::string line = requestLine(head);
            std::string answer;
            if (line.find("/dir/page ") != std::string::npos)
                answer = response("HTTP/1.1 303 See Other", "Location: next\r\n", "");
            else if (line.find("/dir/next ") != std::string::npos)
                answer = response("HTTP/1.1 302 Found", "Location: ../up\r\n", "drained");
            else if (line.find("GET /up ") == 0)
                answer = response("HTTP/1.1 301 Moved", "Location: /abs/x\r\n", "");
            else if (line.find("/abs/x ") != std::string::npos)
                answer = response("HTTP/1.1 302 Found", "Location: " + otherURL + "\r\n", "");
            else
                answer = okResponse("kept port");
            if (!conn.send(answer)) return;
        }
    });
    TNetHTTP http;
    ConfigurePageFetcher(http);
    EXPECT_EQ(fetch(http, server.url("/dir/page")), "other host");
    std::vector<std::string> lines;
    for (const auto& head : server.requests()) lines.push_back(requestLine(head));
    EXPECT_EQ(lines, (std::vector<std::string>{"GET /dir/page HTTP/1.1", "GET /dir/next HTTP/1.1",
                                               "GET /up HTTP/1.1", "GET /abs/x HTTP/1.1"}));
    EXPECT_EQ(server.connections(), 1);
    ASSERT_EQ(other.requests().size(), 1u);
    EXPECT_NE(other.requests()[0].find("Host: localhost:" + std::to_string(other.port()) + "\r\n"),
              std::string::npos);
    EXPECT_EQ(http.Host(), "localhost");
    EXPECT_EQ(http.Port(), other.port());

    // A redirect to another host without a port keeps the current port
    // (it is neither 80 nor 443).
    HTTPTestServer hop(serveEach([](const std::string& head) {
        if (requestLine(head).find("/kept") != std::string::npos) return okResponse("kept port");
        return response("HTTP/1.1 302 Found", "Location: http://localhost/kept\r\n", "");
    }));
    EXPECT_EQ(fetch(http, hop.url("/start")), "kept port");
    EXPECT_EQ(http.Port(), hop.port());
    EXPECT_EQ(requestLine(hop.requests().back()), "GET /kept HTTP/1.1");
    EXPECT_NE(hop.requests().back().find("Host: localhost:" + std::to_string(hop.port())), std::string::npos);
    http.CloseConnection();
}

TEST(NetHTTP, RedirectLoopFailsAtTheMaximumAndAtOnceWhenRedirectsAreOff) {
    HTTPTestServer server(serveEach([](const std::string&) {
        return response("HTTP/1.1 302 Found", "Location: /loop\r\n", "body of a redirect");
    }));
    TNetHTTP http;
    ConfigurePageFetcher(http);
    rtl::TStringStream body;
    expectThrowWith<ENetHTTPProtocolException>(
        [&] { http.GetToStream(server.url("/loop"), body); }, "HTTP/1.1 302 Found",
        [&](const ENetHTTPProtocolException& e) { EXPECT_EQ(e.ReplyCode(), 302); });
    EXPECT_EQ(server.requests().size(), 15u);
    EXPECT_EQ(body.dataString(), "");

    http.HandleRedirects = false;
    expectThrowWith<ENetHTTPProtocolException>(
        [&] { fetch(http, server.url("/loop")); }, "HTTP/1.1 302 Found",
        [&](const ENetHTTPProtocolException& e) { EXPECT_EQ(e.ErrorBody(), "body of a redirect"); });
    EXPECT_EQ(server.requests().size(), 16u);

    // A handler that takes the redirect with redirects off ends normally and
    // leaves the target in Location.
    int calls = 0;
    http.OnRedirect = [&calls](TNetCustomHTTP&, std::string& dest, int& count, bool& handled, TNetHTTPMethod&) {
        ++calls;
        EXPECT_EQ(count, 1);
        dest = "/changed";
        handled = true;
    };
    EXPECT_EQ(fetch(http, server.url("/loop")), "");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(http.Response().Location, "/changed");
}

TEST(NetHTTP, RedirectHandlerChangesTheDestination) {
    HTTPTestServer server(serveEach([](const std::string& head) {
        if (requestLine(head).find("/from") != std::string::npos)
            return response("HTTP/1.1 307 Temporary", "Location: /ignored\r\n", "");
        return okResponse(requestLine(head));
    }));
    TNetHTTP http;
    ConfigurePageFetcher(http);
    http.OnRedirect = [](TNetCustomHTTP&, std::string& dest, int&, bool& handled, TNetHTTPMethod&) {
        EXPECT_TRUE(handled);
        dest = "/chosen";
    };
    EXPECT_EQ(fetch(http, server.url("/from")), "GET /chosen HTTP/1.1");
    http.OnRedirect = [](TNetCustomHTTP&, std::string&, int&, bool& handled, TNetHTTPMethod&) { handled = false; };
    EXPECT_THROW(fetch(http, server.url("/from")), ENetHTTPProtocolException);
}

TEST(NetHTTP, Http10BodyRunsUntilClose) {
    HTTPTestServer server([](Conn& conn) {
        conn.readHead();
        conn.send("HTTP/1.0 200 OK\r\nServer: t\r\n\r\nfirst part ");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        conn.send("and the rest");
    });
    TNetHTTP http;
    ConfigurePageFetcher(http);
    EXPECT_EQ(fetch(http, server.url("/old")), "first part and the rest");
    EXPECT_FALSE(http.IsConnected());
}

TEST(NetHTTP, ChunkSizeLinesSkipTheirExtension) {
    const std::string piece26(26, 'z');
    HTTPTestServer server([piece26](Conn& conn) {
        const std::string line = requestLine(conn.readHead());
        if (line.find("/ext") != std::string::npos) {
            conn.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                      "1a ext\r\n" + piece26 + "\r\n1A\r\n" + piece26 + "\r\n0\r\n\r\n");
        } else {
            conn.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                      "1a;x\r\n" + piece26 + "\r\n0\r\n\r\n");
        }
    });
    TNetHTTP http;
    ConfigurePageFetcher(http);
    std::vector<std::string> statuses;
    http.OnStatus = [&statuses](TNetComponent&, TNetStatus status, const std::string& text) {
        if (status == TNetStatus::hsStatusText) statuses.push_back(text);
    };
    EXPECT_EQ(fetch(http, server.url("/ext")), piece26 + piece26);
    EXPECT_EQ(statuses, std::vector<std::string>{"Chunk Started"});
    EXPECT_EQ(fetch(http, server.url("/semicolon")), piece26);
}

TEST(NetHTTP, WorkEventsOncePerBodyAndPerChunk) {
    HTTPTestServer server([](Conn& conn) {
        const std::string line = requestLine(conn.readHead());
        if (line.find("/chunks") != std::string::npos) {
            conn.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
            conn.sendChunked({"abc", "defgh"});
        } else {
            conn.send(okResponse(std::string(100000, 'b')));
        }
        conn.waitPeerClose(3000);
    });
    TNetHTTP http;
    ConfigurePageFetcher(http);
    std::vector<int64_t> begins;
    int ends = 0;
    int64_t lastCount = 0;
    http.OnWorkBegin = [&](TNetComponent&, TWorkMode mode, int64_t max) {
        if (mode == TWorkMode::wmRead) begins.push_back(max);
    };
    http.OnWork = [&](TNetComponent&, TWorkMode mode, int64_t count) {
        if (mode == TWorkMode::wmRead) lastCount = count;
    };
    http.OnWorkEnd = [&](TNetComponent&, TWorkMode mode) { ends += mode == TWorkMode::wmRead; };
    EXPECT_EQ(fetch(http, server.url("/chunks")), "abcdefgh");
    EXPECT_EQ(begins, (std::vector<int64_t>{3, 5}));
    EXPECT_EQ(ends, 2);
    http.CloseConnection();
    begins.clear();
    ends = 0;
    EXPECT_EQ(fetch(http, server.url("/plain")).size(), 100000u);
    EXPECT_EQ(begins, (std::vector<int64_t>{100000}));
    EXPECT_EQ(lastCount, 100000);
    EXPECT_EQ(ends, 1);
}

TEST(NetHTTP, CookieFromARedirectIsStoredBeforeTheNextHop) {
    HTTPTestServer server(serveEach([](const std::string& head) {
        if (requestLine(head).find("/login") != std::string::npos)
            return response("HTTP/1.1 302 Found", "Set-Cookie: session=42; path=/\r\nLocation: /home\r\n", "");
        return okResponse(head);
    }));
    TNetHTTP http;
    ConfigurePageFetcher(http);
    const std::string echoed = fetch(http, server.url("/login"));
    EXPECT_NE(echoed.find("GET /home HTTP/1.1"), std::string::npos);
    EXPECT_NE(echoed.find("\r\nCookie: session=42\r\n\r\n"), std::string::npos) << echoed;
    ASSERT_NE(http.CookieManager(), nullptr);
    // A store the client made itself goes when another is assigned.
    std::weak_ptr<TNetCookieManager> own = http.CookieManager();
    auto replacement = std::make_shared<TNetCookieManager>();
    http.SetCookieManager(replacement);
    EXPECT_TRUE(own.expired());
    EXPECT_EQ(http.CookieManager(), replacement);

    // Cookies off and no store: nothing is kept.
    TNetHTTP plain;
    ConfigurePageFetcher(plain);
    plain.AllowCookies = false;
    EXPECT_EQ(fetch(plain, server.url("/login")).find("Cookie:"), std::string::npos);
    EXPECT_EQ(plain.CookieManager(), nullptr);

    // An assigned store is used even with cookies off, and is let go when it dies.
    auto store = std::make_shared<TNetCookieManager>();
    plain.SetCookieManager(store);
    EXPECT_NE(fetch(plain, server.url("/login")).find("Cookie: session=42"), std::string::npos);
    store.reset();
    EXPECT_EQ(plain.CookieManager(), nullptr);
}

TEST(NetHTTP, SchemesWithoutSupport) {
    TNetHTTP http;
    ConfigurePageFetcher(http);
    expectThrowWith<ENetUnknownProtocol>([&] { fetch(http, "ftp://127.0.0.1/file"); }, "");
    TNetHTTP secure;
    expectThrowWith<ENetIOHandlerPropInvalid>([&] { fetch(secure, "https://127.0.0.1/page"); },
                                              "IOHandler value is not valid");
}

TEST(NetHTTP, LineBreakInALocationIsRefused) {
    HTTPTestServer server(serveEach([](const std::string&) {
        return response("HTTP/1.1 302 Found", "Location: /a\rInjected: yes\r\n", "");
    }));
    TNetHTTP http;
    ConfigurePageFetcher(http);
    // The bare CR already fails the head; a handler's line break fails the target.
    expectThrowWith<ENetHTTPMessageError>([&] { fetch(http, server.url("/")); }, "Bare CR in a line of the response.");
    HTTPTestServer plain(serveEach([](const std::string&) {
        return response("HTTP/1.1 302 Found", "Location: /a\r\n", "");
    }));
    http.OnRedirect = [](TNetCustomHTTP&, std::string& dest, int&, bool&, TNetHTTPMethod&) {
        dest = "/a\r\nInjected: yes";
    };
    expectThrowWith<ENetURIException>([&] { fetch(http, plain.url("/")); }, "Line break in the request target.");
    EXPECT_EQ(plain.requests().size(), 1u);
    http.OnRedirect = nullptr;
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_THROW(fetch(http, server.url("/x\nInjected: yes")), ENetURIException);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(NetHTTP, UnreachablePeerRaisesTheSocketError) {
    TNetHTTP http;
    ConfigurePageFetcher(http);
    expectThrowWith<ENetSocketError>(
        [&] { fetch(http, "http://127.0.0.1:" + std::to_string(nettest::unusedPort()) + "/"); },
        "Socket Error # 10061\r\nConnection refused.", [](const ENetSocketError& e) { EXPECT_EQ(e.code(), 10061); });
}

TEST(NetHTTP, CloseBeforeTheHeadEndsRaises) {
    TNetHTTP http;
    ConfigurePageFetcher(http);
    HTTPTestServer closing([](Conn& conn) { conn.readHead(); });
    EXPECT_THROW(fetch(http, closing.url("/")), ENetConnClosedGracefully);
    // Closed in the middle of the head of a 2xx: nothing to judge by.
    HTTPTestServer cut([](Conn& conn) {
        conn.readHead();
        conn.send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n");
    });
    expectThrowWith<ENetException>([&] { fetch(http, cut.url("/")); }, "Undefined situation");
}

TEST(NetHTTP, BasicAuthorisationThroughTheHandler) {
    const std::string expected = "Authorization: Basic " + TNetEncoderMIME().EncodeText("ann:secret") + "\r\n";
    // A 401 on a kept connection, or a 401 head cut by the close.
    auto script = [expected](bool closeAfter401) {
        return [expected, closeAfter401](Conn& conn) {
            for (std::string head = conn.readHead(); !head.empty(); head = conn.readHead()) {
                if (head.find(expected) != std::string::npos) {
                    conn.send(okResponse("welcome"));
                    continue;
                }
                if (closeAfter401) {  // the head ends by the close: nothing is connected to judge by
                    conn.send("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\n");
                    return;
                }
                conn.send(response("HTTP/1.1 401 Unauthorized", "WWW-Authenticate: Basic realm=\"r\"\r\n", "denied"));
            }
        };
    };
    int asked = 0;
    auto handler = [&asked](TNetCustomHTTP&, TNetAuthentication& authentication, bool& handled) {
        ++asked;
        authentication.SetUsername("ann");
        authentication.SetPassword("secret");
        handled = true;
    };
    {
        HTTPTestServer server(script(false));
        TNetHTTP http;
        ConfigurePageFetcher(http);
        expectThrowWith<ENetHTTPProtocolException>([&] { fetch(http, server.url("/private")); },
                                                   "HTTP/1.1 401 Unauthorized",
                                                   [&](const ENetHTTPProtocolException& e) {
                                                       EXPECT_EQ(e.ReplyCode(), 401);
                                                       EXPECT_EQ(e.ErrorBody(), "denied");
                                                   });
        http.OnAuthorization = handler;

        http.HTTPOptions |= hoInProcessAuth;
        EXPECT_EQ(fetch(http, server.url("/private")), "welcome");
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(server.connections(), 1);
        EXPECT_EQ(http.Request().Username, "ann");
        EXPECT_TRUE(http.Request().BasicAuthentication);
    }
    {
        HTTPTestServer server(script(true));
        TNetHTTP http;
        ConfigurePageFetcher(http);
        http.OnAuthorization = handler;
        EXPECT_EQ(fetch(http, server.url("/private")), "welcome");
        EXPECT_EQ(server.connections(), 2);
        // Credentials found in a URL answer the challenge without asking,
        // and stay for later requests.
        TNetHTTP other;
        ConfigurePageFetcher(other);
        other.OnAuthorization = handler;
        const int askedBefore = asked;
        EXPECT_EQ(fetch(other, "http://ann:secret@127.0.0.1:" + std::to_string(server.port()) + "/p"), "welcome");
        const size_t before = server.requests().size();
        EXPECT_EQ(fetch(other, "/again"), "welcome");
        EXPECT_EQ(server.requests().size(), before + 1);
        EXPECT_EQ(requestLine(server.requests().back()), "GET /again HTTP/1.1");
        EXPECT_EQ(asked, askedBefore);
    }
}

TEST(NetHTTP, RefusedCredentialsAreBoundedByAuthRetriesOnKeptAndClosedConnections) {
    for (bool closeAfter401 : {false, true}) {
        HTTPTestServer server([closeAfter401](Conn& conn) {
            for (std::string head = conn.readHead(); !head.empty(); head = conn.readHead()) {
                if (closeAfter401) {
                    conn.send("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\n");
                    return;
                }
                conn.send(response("HTTP/1.1 401 Unauthorized", "WWW-Authenticate: Basic realm=\"r\"\r\n", "no"));
            }
        });
        TNetHTTP http;
        ConfigurePageFetcher(http);
        http.HTTPOptions |= hoInProcessAuth;
        int asked = 0;
        http.OnAuthorization = [&asked](TNetCustomHTTP&, TNetAuthentication& a, bool& handled) {
            ++asked;
            a.SetUsername("u");
            handled = true;
        };
        EXPECT_THROW(fetch(http, server.url("/")), ENetHTTPProtocolException) << closeAfter401;
        EXPECT_EQ(server.requests().size(), 4u) << closeAfter401;  // the first try and AuthRetries rounds
        EXPECT_EQ(http.AuthAttempts(), 3);
    }
}

TEST(NetHTTP, ProxyRequestLineCarriesTheAbsoluteURLAndHttpsTunnelsWithConnect) {
    HTTPTestServer proxy([](Conn& conn) {
        for (std::string head = conn.readHead(); !head.empty(); head = conn.readHead()) {
            if (head.rfind("CONNECT ", 0) == 0) conn.send("HTTP/1.1 200 Connection established\r\n\r\n");
            else conn.send(okResponse("via proxy"));
        }
    });
    TNetHTTP http;
    ConfigurePageFetcher(http);
    http.ProxyParams().SetProxyServer("127.0.0.1");
    http.ProxyParams().SetProxyPort(proxy.port());
    EXPECT_EQ(fetch(http, "http://www.example.invalid/path/page?q=1"), "via proxy");
    ASSERT_EQ(proxy.requests().size(), 1u);
    const std::string head = proxy.requests()[0];
    EXPECT_EQ(requestLine(head), "GET http://www.example.invalid:80/path/page?q=1 HTTP/1.1");
    EXPECT_NE(head.find("\r\nHost: www.example.invalid\r\n"), std::string::npos);
    EXPECT_EQ(http.Request().RouteUsed, rkProxy);

    // Without a TLS transport the tunnel carries the request as it is.
    TNetHTTP plain;
    plain.ProxyParams().SetProxyServer("127.0.0.1");
    plain.ProxyParams().SetProxyPort(proxy.port());
    EXPECT_EQ(fetch(plain, "https://secure.example.invalid/x"), "via proxy");
    const auto heads = proxy.requests();
    ASSERT_EQ(heads.size(), 3u);
    EXPECT_EQ(requestLine(heads[1]), "CONNECT secure.example.invalid:443 HTTP/1.1");
    EXPECT_NE(heads[1].find("Proxy-Connection: keep-alive"), std::string::npos);
    EXPECT_NE(heads[1].find("Pragma: no-cache"), std::string::npos);
    EXPECT_EQ(requestLine(heads[2]), "GET /x HTTP/1.1");
    EXPECT_EQ(plain.Request().RouteUsed, rkProxyTunnel);
}

TEST(NetHTTP, ClosingFromOnWorkEndsEachBodyMode) {
    const std::string big(3 << 20, 'q');
    HTTPTestServer server([big](Conn& conn) {
        const std::string line = requestLine(conn.readHead());
        if (line.find("/length") != std::string::npos) conn.send(okResponse(big));
        else if (line.find("/close") != std::string::npos) conn.send("HTTP/1.0 200 OK\r\n\r\n" + big);
        else {
            conn.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
            conn.sendChunked({big});
        }
        conn.waitPeerClose(5000);
    });
    TNetHTTP http;
    ConfigurePageFetcher(http);
    http.OnWork = [](TNetComponent& sender, TWorkMode mode, int64_t) {
        if (mode == TWorkMode::wmRead) static_cast<TNetHTTP&>(sender).CloseConnection();
    };
    for (const char* path : {"/length", "/close"}) {
        rtl::TStringStream body;
        http.GetToStream(server.url(path), body);
        EXPECT_GT(body.size(), 0) << path;
        EXPECT_LT(body.size(), static_cast<int64_t>(big.size())) << path;
        EXPECT_FALSE(http.IsConnected());
    }
    rtl::TStringStream body;
    expectThrowWith<ENetNotConnected>([&] { http.GetToStream(server.url("/chunked"), body); }, "Not Connected");
    EXPECT_LT(body.size(), static_cast<int64_t>(big.size()));
}

TEST(NetHTTP, BodyShorterThanItsLengthRaisesAndKeepsWhatCame) {
    HTTPTestServer server([](Conn& conn) {
        conn.readHead();
        conn.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this");
    });
    TNetHTTP http;
    ConfigurePageFetcher(http);
    rtl::TStringStream partial;
    expectThrowWith<ENetConnClosedGracefully>([&] { http.GetToStream(server.url("/short"), partial); },
                                              "Connection Closed Gracefully.");
    EXPECT_EQ(partial.dataString(), "only this");
    EXPECT_FALSE(http.IsConnected());
}

TEST(NetHTTP, Http10KeepAliveIsReusedUntilCloseIsSaidOrDone) {
    HTTPTestServer server([](Conn& conn) {
        conn.readHead();
        conn.send(okResponse("kept", "Connection: keep-alive\r\n"));
        conn.waitPeerClose(3000);
    });
    TNetHTTP http;
    ConfigurePageFetcher(http);
    http.ProtocolVersion = pv1_0;
    EXPECT_EQ(fetch(http, server.url("/k")), "kept");
    EXPECT_NE(server.requests().back().find("GET /k HTTP/1.0\r\nConnection: keep-alive\r\n"), std::string::npos);
    EXPECT_TRUE(http.Response().ReuseConnection());
    http.Response().Connection = "close";
    EXPECT_FALSE(http.Response().ReuseConnection());
    http.CloseConnection();
    EXPECT_FALSE(http.Response().ReuseConnection());
}

namespace {
// The cycle's other methods have no public entry point; tests reach them here.
class TMethodsHTTP : public TNetHTTP {
public:
    using TNetCustomHTTP::RunRequest;
};
}  // namespace

TEST(NetHTTP, OtherMethodsSendTheirWordLengthAndBody) {
    HTTPTestServer server([](Conn& conn) {
        for (std::string head = conn.readHead(); !head.empty(); head = conn.readHead()) {
            const size_t at = head.find("Content-Length: ");
            const std::string body = at == std::string::npos ? "" : conn.readBody(std::stoul(head.substr(at + 16)));
            if (!conn.send(okResponse(requestLine(head) + "|" + body))) return;
        }
    });
    TMethodsHTTP http;
    rtl::TStringStream upload("field=value");
    rtl::TStringStream body;
    http.RunRequest(hmPost, server.url("/form"), &body, &upload);
    EXPECT_EQ(body.dataString(), "POST /form HTTP/1.1|field=value");
    EXPECT_NE(server.requests()[0].find("Content-Length: 11\r\n"), std::string::npos);
    rtl::TStringStream options;
    http.RunRequest(hmOptions, "*", &options, nullptr);
    EXPECT_EQ(options.dataString(), "OPTIONS * HTTP/1.1|");
    EXPECT_EQ(server.requests()[1].find("Content-Length"), std::string::npos);

    http.ProtocolVersion = pv1_0;
    for (TNetHTTPMethod method : {hmOptions, hmTrace, hmPut, hmDelete}) {
        expectThrowWith<ENetException>([&] { http.RunRequest(method, "/x", nullptr, nullptr); },
                                       "This request method is supported in HTTP 1.1");
    }
    EXPECT_EQ(server.requests().size(), 2u);
}
