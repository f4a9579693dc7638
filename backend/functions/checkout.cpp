// create-checkout and the built-in test-mode provider with its checkout page
// at /functions/v1/quillary-checkout/<token>. The page address is the only
// capability: the token is random, stored only as its digest, and expires.
#include "checkout.h"

#include "ledger.h"
#include "module.h"
#include "util.h"

namespace qf {
namespace {

using qb::json;

constexpr int64_t kSessionMs = 24LL * 3600 * 1000;
constexpr const char* kPage = "quillary-checkout";

struct PlanInfo {
  const char* name;
  const char* price;
};
PlanInfo plan_info(const std::string& plan) {
  return plan == "pro" ? PlanInfo{"Pro", "$30"} : PlanInfo{"Creator", "$15"};
}

std::string page(const std::string& title, const std::string& body) {
  return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>" +
         html_escape(title) +
         " — Quillary</title><style>"
         "*{box-sizing:border-box}body{margin:0;min-height:100vh;display:grid;place-items:center;background:#090806;"
         "color:#f4efe5;font:15px/1.6 Inter,ui-sans-serif,-apple-system,'Segoe UI',Arial,sans-serif}"
         "main{width:min(440px,100% - 40px);padding:32px;border:1px solid #ffffff1a;border-radius:18px;"
         "background:#14120f}.badge{display:inline-block;padding:4px 10px;border:1px solid #d9b86f47;"
         "border-radius:999px;color:#d9b86f;font-size:11px;font-weight:800;letter-spacing:.14em}"
         "h1{margin:14px 0 6px;font-size:28px;font-weight:600}p{color:#c9c1b5}.price{font-size:40px;color:#f4efe5}"
         ".price small{font-size:15px;color:#9c9588}dl{display:grid;grid-template-columns:auto 1fr;gap:6px 16px}"
         "dt{color:#9c9588}dd{margin:0}.actions{display:flex;gap:12px;margin-top:24px}"
         "button{font:inherit;font-weight:700;padding:11px 18px;border-radius:12px;border:1px solid #d9b86f;"
         "cursor:pointer}.confirm{background:#d9b86f;color:#090806}.cancel{background:transparent;color:#c9c1b5;"
         "border-color:#ffffff2a}</style></head><body><main>" +
         body + "</main></body></html>";
}

class TestCheckout final : public CheckoutProvider {
 public:
  TestCheckout(qb::Services& s, Ledger& l) : services_(s), ledger_(l) {}
  std::string name() const override { return "quillary-test"; }

  std::variant<std::string, Failure> start(const qb::FunctionCall& call, const std::string& user,
                                           const std::string& plan) override {
    std::string token = qb::base64url_encode(qb::random_bytes(32));
    int64_t now = qb::now_ms();
    services_.store.write([&](qb::Tx& tx) {
      tx.exec("DELETE FROM checkout_sessions WHERE expires_at < ?", {qb::iso_from_ms(now)});
      tx.exec("INSERT INTO checkout_sessions (id, user_id, plan, status, created_at, expires_at) "
              "VALUES (?, ?, ?, 'open', ?, ?)",
              {digest(token), user, plan, qb::iso_from_ms(now), qb::iso_from_ms(now + kSessionMs)});
    });
    return public_base(call) + "/functions/v1/" + kPage + "/" + token;
  }

  void register_pages(qb::FunctionRegistry& r) override {
    r.add(kPage, [this](const qb::FunctionCall& call, httplib::Response& res) { serve(call, res); },
          qb::FunctionOptions{false, false});
  }

 private:
  static std::string digest(const std::string& token) { return qb::hex_encode(qb::sha256(token)); }

  void html(httplib::Response& res, int status, const std::string& title, const std::string& body) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'");
    res.set_content(page(title, body), "text/html; charset=utf-8");
  }

  void serve(const qb::FunctionCall& call, httplib::Response& res) {
    // sub_path: "/<token>" or "/<token>/confirm" | "/<token>/cancel"
    std::string rest = call.sub_path.size() > 1 ? call.sub_path.substr(1) : "";
    auto slash = rest.find('/');
    std::string token = rest.substr(0, slash);
    std::string verb = slash == std::string::npos ? "" : rest.substr(slash + 1);
    bool post = call.req.method == "POST";
    if (!((verb.empty() && !post) || (post && (verb == "confirm" || verb == "cancel"))))
      return html(res, 404, "Not found", "<span class=\"badge\">TEST CHECKOUT</span><h1>Not found</h1>");

    int64_t now = qb::now_ms();
    json session;
    std::string outcome;  // "", "confirmed", "cancelled", "gone"
    services_.store.write([&](qb::Tx& tx) {
      auto rows = tx.query(
          "SELECT c.id, c.user_id, c.plan, c.status, c.expires_at, u.email FROM checkout_sessions c "
          "JOIN auth_users u ON u.id = c.user_id WHERE c.id = ?",
          {digest(token)});
      if (rows.empty()) return;
      session = rows[0];
      auto exp = qb::parse_iso_ms(session["expires_at"].get<std::string>());
      if (session["status"] == "open" && (!exp || *exp <= now)) {
        outcome = "gone";
        return;
      }
      if (!post || session["status"] != "open") return;
      if (verb == "confirm") {
        std::string user = session["user_id"];
        ledger_.activate_plan(tx, user, session["plan"], name(), "cus_test_" + user.substr(0, 8),
                              "sub_test_" + qb::hex_encode(qb::random_bytes(8)));
        tx.exec("UPDATE checkout_sessions SET status = 'completed', completed_at = ? WHERE id = ?",
                {qb::iso_from_ms(now), session["id"]});
        session["status"] = "completed";
      } else {
        tx.exec("UPDATE checkout_sessions SET status = 'cancelled', completed_at = ? WHERE id = ?",
                {qb::iso_from_ms(now), session["id"]});
        session["status"] = "cancelled";
      }
    });
    if (session.is_null() || outcome == "gone")
      return html(res, 404, "Checkout expired",
                  "<span class=\"badge\">TEST CHECKOUT</span><h1>This checkout has expired</h1>"
                  "<p>Start the upgrade again from Billing in Quillary.</p>");
    PlanInfo info = plan_info(session["plan"]);
    std::string credits = std::to_string(plan_credits(session["plan"]));
    if (session["status"] == "completed")
      return html(res, 200, "Plan active",
                  "<span class=\"badge\">TEST CHECKOUT</span><h1 id=\"result\">Your " + std::string(info.name) +
                      " plan is active</h1><p>" + credits +
                      " AI credits are ready for this period. You can close this page and return to Quillary.</p>");
    if (session["status"] == "cancelled")
      return html(res, 200, "Checkout cancelled",
                  "<span class=\"badge\">TEST CHECKOUT</span><h1 id=\"result\">Checkout cancelled</h1>"
                  "<p>Nothing was charged and your plan is unchanged.</p>");
    std::string base = "/functions/v1/" + std::string(kPage) + "/" + token;
    html(res, 200, "Checkout",
         "<span class=\"badge\">TEST CHECKOUT</span><h1>Quillary " + std::string(info.name) +
             "</h1><p class=\"price\">" + info.price + " <small>/ month</small></p><dl><dt>Account</dt><dd>" +
             html_escape(session["email"].get<std::string>()) + "</dd><dt>AI credits</dt><dd>" + credits +
             " / month</dd></dl><p>Test mode: no payment is taken. Confirming activates the plan at once.</p>"
             "<div class=\"actions\"><form method=\"post\" action=\"" + base +
             "/confirm\"><button class=\"confirm\" type=\"submit\">Confirm subscription</button></form>"
             "<form method=\"post\" action=\"" + base +
             "/cancel\"><button class=\"cancel\" type=\"submit\">Cancel</button></form></div>");
  }

  qb::Services& services_;
  Ledger& ledger_;
};

void create_checkout(Module& m, const qb::FunctionCall& call, httplib::Response& res) {
  auto body = read_body(call, 64 * 1024, res);
  if (!body) return;
  std::string plan;
  if (auto f = need_string(*body, "plan", plan, "INVALID_PLAN")) return reply_error(res, *f);
  if (plan != "creator" && plan != "pro") return reply_error(res, {400, "INVALID_PLAN"});
  auto started = m.checkout->start(call, call.caller->user_id, plan);
  if (auto* f = std::get_if<Failure>(&started)) return reply_error(res, *f);
  const std::string& url = std::get<std::string>(started);
  reply_ok_fields(res, {{"checkout_url", url}, {"data", {{"checkout_url", url}}}});
}

}  // namespace

std::unique_ptr<CheckoutProvider> make_test_checkout(qb::Services& services, Ledger& ledger) {
  return std::make_unique<TestCheckout>(services, ledger);
}

void register_checkout(Module& m, qb::FunctionRegistry& r) {
  m.checkout->register_pages(r);
  r.add("create-checkout", [&m](const qb::FunctionCall& call, httplib::Response& res) { create_checkout(m, call, res); });
}

}  // namespace qf
