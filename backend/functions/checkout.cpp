// create-checkout and its providers (see checkout.h). A checkout's reference
// is the only capability its page or the payment service holds: random,
// stored only as its digest, single-use and expiring.
#include "checkout.h"

#include <cstdlib>
#include <cstring>

#include "ledger.h"
#include "module.h"
#include "query.h"
#include "util.h"

namespace qf {
namespace {

using qb::json;

// Function names under /functions/v1: kPage serves the test checkout page, with the reference
// after it in the path, and kWebhook receives the payment service's events.
constexpr const char* kPage = "quillary-checkout";
constexpr const char* kWebhook = "payment-webhook";

struct PlanInfo {
  const char* name;
  const char* price;
};
// Any plan string other than "pro" maps to Creator; create_checkout lets only "creator" and "pro"
// through.
PlanInfo plan_info(const std::string& plan) {
  return plan == "pro" ? PlanInfo{"Pro", "$30"} : PlanInfo{"Creator", "$15"};
}

// The test checkout page's texts, in English or Russian.
struct Texts {
  bool russian;
  // The returned pointer is one of the two passed in, so it lives only as long as they do.
  const char* operator()(const char* english, const char* russian_text) const {
    return russian ? russian_text : english;
  }
};

// Only `title` is escaped here, so `body` must already be markup, with any user values escaped by
// the caller, as the account email is.
std::string page(const Texts& tr, const std::string& title, const std::string& body) {
  return std::string("<!doctype html><html lang=\"") + tr("en", "ru") +
         "\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>" +
         html_escape(title) +
         " — Quillary</title><style>"
         "*{box-sizing:border-box}body{margin:0;min-height:100vh;display:grid;place-items:center;background:#090806;"
         "color:#f4efe5;font:15px/1.6 Inter,ui-sans-serif,-apple-system,'Segoe UI',Arial,sans-serif}"
         "main{width:min(440px,100% - 40px);padding:32px;border:1px solid #ffffff1a;border-radius:18px;"
         "background:#14120f}.badge{display:inline-block;padding:4px 10px;border:1px solid #d9b86f47;"
         "border-radius:999px;color:#d9b86f;font-size:12px;font-weight:800;letter-spacing:.14em}"
         "h1{margin:14px 0 6px;font-size:28px;font-weight:600}p{color:#c9c1b5}.price{font-size:40px;color:#f4efe5}"
         ".price small{font-size:15px;color:#9c9588}dl{display:grid;grid-template-columns:auto 1fr;gap:6px 16px}"
         "dt{color:#9c9588}dd{margin:0}.actions{display:flex;gap:12px;margin-top:24px}"
         "button{font:inherit;font-weight:700;padding:11px 18px;border-radius:12px;border:1px solid #d9b86f;"
         "cursor:pointer}.confirm{background:#d9b86f;color:#090806}.cancel{background:transparent;color:#c9c1b5;"
         "border-color:#ffffff2a}</style></head><body><main>" +
         body + "</main></body></html>";
}

// This hex SHA-256 digest, never the reference itself, is the checkout_sessions id, so a reference
// from the page path or from a webhook finds the same row.
std::string digest(const std::string& token) { return qb::hex_encode(qb::sha256(token)); }

// Opens a checkout of `plan` for `user` under `provider` and returns its
// reference. The user's other open checkouts are closed: only the latest one
// can be completed. A plan the user already holds for a period paid for is
// refused.
std::variant<std::string, Failure> open_session(qb::Store& store, const std::string& user, const std::string& plan,
                                                const std::string& provider) {
  // The 32 random bytes are base64url-encoded, so the reference can sit in a URL path or query
  // without escaping.
  std::string token = qb::base64url_encode(qb::random_bytes(32));
  int64_t now = qb::now_ms();
  std::string ts = qb::iso_from_ms(now);
  bool held = false;
  // When the plan is already held, the lambda returns before any write, so nothing is deleted,
  // cancelled or inserted.
  store.write([&](qb::Tx& tx) {
    auto sub = tx.query("SELECT plan, status, current_period_end FROM subscriptions WHERE user_id = ?", {user});
    // Only a subscription to the same plan that is active or trialing counts, so a Creator user
    // may still open a Pro checkout.
    if (!sub.empty() && sub[0]["plan"] == plan && (sub[0]["status"] == "active" || sub[0]["status"] == "trialing")) {
      auto end = sub[0]["current_period_end"].is_string()
                     ? qb::parse_iso_ms(sub[0]["current_period_end"].get<std::string>())
                     : std::nullopt;
      // A missing or unparseable period end does not block; the plan counts as held only while its
      // period end is in the future.
      if (end && *end > now) {
        held = true;
        return;
      }
    }
    // Removes rows whose expiry passed more than one lifetime ago. With a one-hour lifetime, a row
    // created at 10:00 expires at 11:00 and is deleted by any open after 12:00.
    tx.exec("DELETE FROM checkout_sessions WHERE expires_at < ?", {qb::iso_from_ms(now - kCheckoutLifetimeMs)});
    // Cancels every still-open checkout of this user, so an older page can no longer be confirmed;
    // the new row is inserted after this, so it stays open.
    tx.exec("UPDATE checkout_sessions SET status = 'cancelled', completed_at = ? WHERE user_id = ? AND status = 'open'",
            {ts, user});
    qb::insert_row(tx, "checkout_sessions",
                   {{"id", digest(token)},
                    {"user_id", user},
                    {"plan", plan},
                    {"status", "open"},
                    {"created_at", ts},
                    {"expires_at", qb::iso_from_ms(now + kCheckoutLifetimeMs)},
                    {"provider", provider}});
  });
  // The lambda can only set a flag, so the refusal is reported after the transaction.
  if (held) return Failure{409, "PLAN_ALREADY_ACTIVE"};
  return token;
}

// Unknown covers both a missing row and a row of another provider, so one provider cannot complete
// another's checkout.
enum class Completion { Completed, AlreadyActive, Used, Expired, Unknown };

// Completes the open checkout with the digest `id` exactly once (inside the
// caller's write transaction) and activates its plan for its user.
Completion complete_session(qb::Tx& tx, Ledger& ledger, const std::string& id, const std::string& provider,
                            const std::string& customer, const std::string& subscription, qb::json* session_out) {
  // Checks run in order: existence and provider, then status, then expiry, each returning early.
  // `session_out` is filled before the status check, so a caller can still show a used or expired
  // checkout.
  auto rows =
      tx.query("SELECT id, user_id, plan, status, expires_at, provider FROM checkout_sessions WHERE id = ?", {id});
  if (rows.empty() || rows[0]["provider"] != provider) return Completion::Unknown;
  qb::json s = rows[0];
  if (session_out) *session_out = s;
  if (s["status"] != "open") return Completion::Used;
  int64_t now = qb::now_ms();
  auto exp = qb::parse_iso_ms(s["expires_at"].get<std::string>());
  // At exactly expires_at the checkout already counts as expired, and an expiry that does not
  // parse counts as expired too.
  if (!exp || *exp <= now) return Completion::Expired;
  // The guarded update is what makes a checkout single-use, however many
  // confirmations race.
  if (tx.exec("UPDATE checkout_sessions SET status = 'completed', completed_at = ? WHERE id = ? AND status = 'open'",
              {qb::iso_from_ms(now), id}) != 1)
    return Completion::Used;
  // Runs only after the row was claimed. If the ledger does not report a new activation, the
  // checkout stays completed and the result is AlreadyActive.
  auto act = ledger.activate_plan(tx, s["user_id"], s["plan"], provider, customer, subscription);
  return act == Ledger::Activation::Activated ? Completion::Completed : Completion::AlreadyActive;
}

std::string checkout_page_base(const qb::Services& s) { return s.settings.public_url() + "/functions/v1/" + kPage; }

class TestCheckout final : public CheckoutProvider {
 public:
  TestCheckout(qb::Services& s, Ledger& l) : services_(s), ledger_(l) {}
  std::string name() const override { return "quillary-test"; }

  std::variant<std::string, Failure> start(const qb::FunctionCall&, const std::string& user, const std::string& plan,
                                           const std::string& language) override {
    auto opened = open_session(services_.store, user, plan, name());
    if (auto* f = std::get_if<Failure>(&opened)) return *f;
    // The page address is the base, "/", the raw reference, and "?lang=ru" for Russian, so the
    // page's texts follow the client's language.
    return checkout_page_base(services_) + "/" + std::get<std::string>(opened) + (language == "ru" ? "?lang=ru" : "");
  }

  void register_pages(qb::FunctionRegistry& r) override {
    r.add(
        kPage, [this](const qb::FunctionCall& call, httplib::Response& res) { serve(call, res); },
        qb::FunctionOptions{false, false});
  }

 private:
  // Each test page is uncached and sends no referrer, since the reference is in its URL. It loads
  // only inline styles, posts forms only to this origin and refuses framing.
  void html(httplib::Response& res, int status, const Texts& tr, const std::string& title, const std::string& body) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'");
    res.set_header("X-Frame-Options", "DENY");
    res.set_content(page(tr, title, body), "text/html; charset=utf-8");
  }

  void serve(const qb::FunctionCall& call, httplib::Response& res) {
    // sub_path: "/<token>" or "/<token>/confirm" | "/<token>/cancel"
    std::string rest = call.sub_path.size() > 1 ? call.sub_path.substr(1) : "";
    auto slash = rest.find('/');
    std::string token = rest.substr(0, slash);
    std::string verb = slash == std::string::npos ? "" : rest.substr(slash + 1);
    bool post = call.req.method == "POST";
    const Texts tr{call.req.get_param_value("lang") == "ru"};
    const std::string badge =
        std::string("<span class=\"badge\">") + tr("TEST CHECKOUT", "ТЕСТОВАЯ ОПЛАТА") + "</span>";
    auto show = [&](int status, const char* title, const char* title_ru, const std::string& content) {
      html(res, status, tr, tr(title, title_ru), badge + content);
    };
    // Any non-POST request with no verb shows the page, and a POST with confirm or cancel acts on
    // it. Anything else, such as a GET of .../confirm, gets 404 without touching the store.
    if (!((verb.empty() && !post) || (post && (verb == "confirm" || verb == "cancel"))))
      return show(404, "Not found", "Не найдено", std::string("<h1>") + tr("Not found", "Не найдено") + "</h1>");

    int64_t now = qb::now_ms();
    std::string id = digest(token);
    qb::json session;
    // Stays Unknown when the row is missing or belongs to another provider, and such a row is then
    // shown the same as an expired checkout.
    Completion outcome = Completion::Unknown;
    bool cancelled_now = false;
    services_.store.write([&](qb::Tx& tx) {
      if (post && verb == "confirm") {
        outcome = complete_session(tx, ledger_, id, name(), "", "", &session);
        // On a fresh completion, the test provider stores made-up provider ids: "cus_test_" with
        // the user id's first 8 characters, and "sub_test_" with 16 random hex digits.
        if (outcome == Completion::Completed && session.is_object()) {
          std::string user = session["user_id"];
          tx.exec("UPDATE subscriptions SET provider_customer_id = ?, provider_subscription_id = ? WHERE user_id = ?",
                  {"cus_test_" + user.substr(0, 8), "sub_test_" + qb::hex_encode(qb::random_bytes(8)), user});
        }
        return;
      }
      auto rows =
          tx.query("SELECT id, user_id, plan, status, expires_at, provider FROM checkout_sessions WHERE id = ?", {id});
      // GET and cancel read the row themselves. Expiry matters only while a checkout is open, so a
      // completed or cancelled checkout still shows its status after it expired.
      if (rows.empty() || rows[0]["provider"] != name()) return;
      session = rows[0];
      auto exp = qb::parse_iso_ms(session["expires_at"].get<std::string>());
      if (session["status"] == "open" && (!exp || *exp <= now)) {
        outcome = Completion::Expired;
        return;
      }
      outcome = Completion::Used;  // shown as its status below
      // A cancel takes effect only through this guarded update from open; if a confirm won the
      // race, the count is 0 and the POST ends on the 409 page.
      if (post && session["status"] == "open" &&
          tx.exec(
              "UPDATE checkout_sessions SET status = 'cancelled', completed_at = ? WHERE id = ? AND status = 'open'",
              {qb::iso_from_ms(now), id}) == 1) {
        session["status"] = "cancelled";
        cancelled_now = true;
      }
    });
    const std::string back =
        tr("You can close this page and return to Quillary.", "Эту страницу можно закрыть и вернуться в Quillary.");
    const std::string unchanged = tr("Nothing was changed. ", "Ничего не изменилось. ");
    // Unknown and Expired both give the same 404 page, so the page never tells whether a reference
    // ever existed.
    if (outcome == Completion::Unknown || outcome == Completion::Expired || !session.is_object())
      return show(404, "Checkout expired", "Срок оплаты истёк",
                  std::string("<h1>") + tr("This checkout has expired", "Срок этой оплаты истёк") + "</h1><p>" +
                      tr("Start the upgrade again from Billing in Quillary.",
                         "Начните смену тарифа заново в разделе «Тариф и кредиты» в Quillary.") +
                      "</p>");
    PlanInfo info = plan_info(session["plan"]);
    std::string plan_name = info.name;
    std::string credits = std::to_string(plan_credits(session["plan"]));
    if (outcome == Completion::Completed)
      return show(200, "Plan active", "Тариф активен",
                  "<h1 id=\"result\">" +
                      (tr.russian ? "Тариф " + plan_name + " активен" : "Your " + plan_name + " plan is active") +
                      "</h1><p>" +
                      (tr.russian ? "Начислено AI-кредитов на этот период: " + credits + ". "
                                  : credits + " AI credits are ready for this period. ") +
                      back + "</p>");
    if (outcome == Completion::AlreadyActive)
      return show(
          200, "Plan active", "Тариф активен",
          "<h1 id=\"result\">" +
              (tr.russian ? "Тариф " + plan_name + " уже активен" : "Your " + plan_name + " plan is already active") +
              "</h1><p>" + unchanged + back + "</p>");
    // Any POST that did not succeed ends here: a confirm that returned Used, or a cancel of a
    // checkout that was no longer open.
    if (post && !cancelled_now)
      return show(409, "Checkout already used", "Оплата уже использована",
                  std::string("<h1 id=\"result\">") +
                      tr("This checkout was already used", "Эта оплата уже использована") + "</h1><p>" + unchanged +
                      tr("Start a new upgrade from Billing in Quillary if you need one.",
                         "Если нужно, начните новую смену тарифа в разделе «Тариф и кредиты».") +
                      "</p>");
    // Only GETs and a successful cancel remain here; the cancel set the status to cancelled above,
    // so it shows the next page.
    if (session["status"] == "completed")
      return show(200, "Plan active", "Тариф активен",
                  std::string("<h1 id=\"result\">") + tr("This checkout is complete", "Эта оплата завершена") +
                      "</h1><p>" + back + "</p>");
    if (session["status"] == "cancelled")
      return show(200, "Checkout cancelled", "Оплата отменена",
                  std::string("<h1 id=\"result\">") + tr("Checkout cancelled", "Оплата отменена") + "</h1><p>" +
                      tr("Nothing was charged and your plan is unchanged.", "Деньги не списаны, тариф не изменился.") +
                      "</p>");
    // Only an open checkout viewed by GET gets here. The email is read in a separate read
    // transaction and shown empty if the user row is gone.
    auto email = services_.store.read(
        [&](qb::Tx& tx) { return tx.query("SELECT email FROM auth_users WHERE id = ?", {session["user_id"]}); });
    std::string who = email.empty() ? "" : email[0]["email"].get<std::string>();
    // The answer pages keep the language: it rides on each form's address.
    std::string action = "/functions/v1/" + std::string(kPage) + "/" + token;
    std::string query = tr.russian ? "?lang=ru" : "";
    std::string per_month = tr("/ month", "/ месяц");
    // Both forms post to the same token path with /confirm or /cancel, which the verb check above
    // admits only as POST.
    show(200, "Checkout", "Оплата",
         "<h1>Quillary " + plan_name + "</h1><p class=\"price\">" + info.price + " <small>" + per_month +
             "</small></p><dl><dt>" + tr("Account", "Аккаунт") + "</dt><dd>" + html_escape(who) + "</dd><dt>" +
             tr("AI credits", "AI-кредиты") + "</dt><dd>" + credits + " " + per_month + "</dd></dl><p>" +
             tr("Test mode: no payment is taken. Confirming activates the plan at once.",
                "Тестовый режим: оплата не взимается. Подтверждение сразу включает тариф.") +
             "</p><div class=\"actions\"><form method=\"post\" action=\"" + action + "/confirm" + query +
             "\"><button class=\"confirm\" type=\"submit\">" + tr("Confirm subscription", "Подтвердить подписку") +
             "</button></form><form method=\"post\" action=\"" + action + "/cancel" + query +
             "\"><button class=\"cancel\" type=\"submit\">" + tr("Cancel", "Отмена") + "</button></form></div>");
  }

  // Held by reference: the services and ledger must outlive the provider.
  qb::Services& services_;
  Ledger& ledger_;
};

// A hosted payment service. Its payment page gets the checkout's reference;
// the service reports what happened to /functions/v1/payment-webhook with a
// signed event:
//   {"id":"evt_…","type":"checkout.completed","data":{"reference":"…","customer":"…","subscription":"…"}}
//   {"id":"evt_…","type":"subscription.canceled"|"subscription.past_due","data":{"subscription":"…"}}
// Each event id is applied once; the secret is held here only and never logged.
class PaymentCheckout final : public CheckoutProvider {
 public:
  PaymentCheckout(qb::Services& s, Ledger& l, std::string page_url, std::string secret)
      : services_(s), ledger_(l), page_url_(std::move(page_url)), secret_(std::move(secret)) {}
  std::string name() const override { return "payment"; }

  std::variant<std::string, Failure> start(const qb::FunctionCall&, const std::string& user, const std::string& plan,
                                           const std::string&) override {
    auto opened = open_session(services_.store, user, plan, name());
    if (auto* f = std::get_if<Failure>(&opened)) return *f;
    // Joins with "&" when the page address already has a query, else with "?". The reference and
    // plan are added raw, which base64url and the two plan names allow.
    return page_url_ + (page_url_.find('?') == std::string::npos ? "?" : "&") +
           "client_reference_id=" + std::get<std::string>(opened) + "&plan=" + plan;
  }

  void register_pages(qb::FunctionRegistry& r) override {
    r.add(
        kWebhook, [this](const qb::FunctionCall& call, httplib::Response& res) { webhook(call, res); },
        qb::FunctionOptions{false, false});
  }

 private:
  void webhook(const qb::FunctionCall& call, httplib::Response& res) {
    if (call.req.method != "POST") return reply_error(res, {405, "METHOD_NOT_ALLOWED"});
    // The size limit and the signature check run on the raw body before any JSON parsing, since
    // the HMAC covers the exact bytes received.
    if (call.req.body.size() > 256 * 1024) return reply_error(res, {413, "REQUEST_TOO_LARGE"});
    if (!webhook_signature_valid(call.req.get_header_value("Quillary-Signature"), call.req.body, secret_,
                                 qb::now_ms() / 1000))
      return reply_error(res, {400, "INVALID_SIGNATURE"});
    // read_body repeats the method and size checks, and answers 400 if the signed body is not a
    // JSON object.
    auto body = read_body(call, 256 * 1024, res);
    if (!body) return;
    std::string id, type;
    if (auto f = need_string(*body, "id", id, "INVALID_EVENT")) return reply_error(res, *f);
    if (auto f = need_string(*body, "type", type, "INVALID_EVENT")) return reply_error(res, *f);
    json data = body->contains("data") && (*body)["data"].is_object() ? (*body)["data"] : json::object();
    auto field = [&](const char* k) {
      return data.contains(k) && data[k].is_string() ? data[k].get<std::string>() : std::string();
    };
    bool applied = false, duplicate = false;
    services_.store.write([&](qb::Tx& tx) {
      // Recording the event id and applying the event share one transaction. A resent id inserts
      // no row, is marked duplicate and changes nothing; an event of unknown type is still
      // recorded, with applied false.
      if (tx.exec("INSERT INTO payment_events (id, type, received_at) VALUES (?, ?, ?) ON CONFLICT DO NOTHING",
                  {id, type, qb::now_iso()}) == 0) {
        duplicate = true;
        return;
      }
      if (type == "checkout.completed") {
        std::string ref = field("reference");
        // Only a fresh completion counts as applied. An unknown, expired or used reference, or a
        // plan already active, leaves applied false.
        applied = !ref.empty() && complete_session(tx, ledger_, digest(ref), name(), field("customer"),
                                                   field("subscription"), nullptr) == Completion::Completed;
      } else if (type == "subscription.canceled" || type == "subscription.past_due") {
        std::string sub = field("subscription");
        // The subscription id is matched together with this provider's name, so only this
        // provider's subscriptions can be ended here.
        auto users = tx.query("SELECT user_id FROM subscriptions WHERE provider = ? AND provider_subscription_id = ?",
                              {name(), sub});
        applied = !sub.empty() && !users.empty() &&
                  ledger_.end_plan(tx, users[0]["user_id"], name(), sub,
                                   type == "subscription.canceled" ? "canceled" : "past_due");
      }
    });
    if (!applied && !duplicate) qb::log_line("functions: payment event " + type + " changed nothing");
    // Acknowledged either way, so the service stops resending it.
    reply_ok_fields(res, {{"applied", applied}, {"duplicate", duplicate}});
  }

  qb::Services& services_;
  Ledger& ledger_;
  std::string page_url_;
  std::string secret_;
};

class NoCheckout final : public CheckoutProvider {
 public:
  std::string name() const override { return "none"; }
  std::variant<std::string, Failure> start(const qb::FunctionCall&, const std::string&, const std::string&,
                                           const std::string&) override {
    // Always refuses, so create-checkout answers 503 CHECKOUT_UNAVAILABLE, and no pages are
    // registered.
    return Failure{503, "CHECKOUT_UNAVAILABLE"};
  }
  void register_pages(qb::FunctionRegistry&) override {}
};

void create_checkout(Module& m, const qb::FunctionCall& call, httplib::Response& res) {
  auto body = read_body(call, 64 * 1024, res);
  if (!body) return;
  std::string plan;
  if (auto f = need_string(*body, "plan", plan, "INVALID_PLAN")) return reply_error(res, *f);
  if (plan != "creator" && plan != "pro") return reply_error(res, {400, "INVALID_PLAN"});
  // The client's interface language, for the page's texts; anything else reads as English.
  std::string language =
      body->contains("language") && (*body)["language"] == "ru" ? std::string("ru") : std::string("en");
  auto started = m.checkout->start(call, call.caller->user_id, plan, language);
  if (auto* f = std::get_if<Failure>(&started)) return reply_error(res, *f);
  const std::string& url = std::get<std::string>(started);
  // The URL is returned both at the top level and under data.
  reply_ok_fields(res, {{"checkout_url", url}, {"data", {{"checkout_url", url}}}});
}

}  // namespace

// Rejects at once, before any parsing, when there is no secret or no header, or the header is over
// 4096 characters.
bool webhook_signature_valid(const std::string& header, const std::string& body, const std::string& secret,
                             int64_t now_s, int64_t tolerance_s) {
  if (secret.empty() || header.empty() || header.size() > 4096) return false;
  std::string t;
  std::vector<std::string> sigs;
  std::size_t s = 0;
  // The <= reads the segment after the last comma too. For example, "t=100, v1=AB" gives t "100"
  // and signature "ab", and a later t= replaces an earlier one.
  while (s <= header.size()) {
    auto e = header.find(',', s);
    if (e == std::string::npos) e = header.size();
    std::string part = qb::trim(header.substr(s, e - s));
    if (part.rfind("t=", 0) == 0)
      t = part.substr(2);
    else if (part.rfind("v1=", 0) == 0)
      sigs.push_back(qb::to_lower(part.substr(3)));
    s = e + 1;
  }
  // At most 12 characters, all digits, so stoll can neither throw nor overflow.
  if (t.empty() || t.size() > 12 || sigs.empty()) return false;
  for (char c : t)
    if (c < '0' || c > '9') return false;
  int64_t ts = std::stoll(t);
  // With now_s 1000 and the default tolerance of 300, any t from 700 to 1300 passes.
  if (ts < now_s - tolerance_s || ts > now_s + tolerance_s) return false;
  // Signs the t text as received, so leading zeros change the signed string.
  std::string expected = qb::hex_encode(qb::hmac_sha256(secret, t + "." + body));
  bool ok = false;
  // The comparison comes first in each step, so every listed signature is compared, and the time
  // taken does not show which one matched.
  for (const auto& sig : sigs) ok = qb::constant_time_equal(sig, expected) || ok;
  return ok;
}

std::unique_ptr<CheckoutProvider> make_checkout(qb::Services& services, Ledger& ledger) {
  // The test flag takes precedence over any payment settings, and it is logged because it grants
  // plans without payment.
  if (services.settings.test_checkout) {
    qb::log_line("functions: test checkout is on: plans are activated without payment");
    return std::make_unique<TestCheckout>(services, ledger);
  }
  const char* page = std::getenv("QUILLARY_BACKEND_PAYMENT_CHECKOUT_URL");
  const char* secret = std::getenv("QUILLARY_BACKEND_PAYMENT_WEBHOOK_SECRET");
  // Needs a non-empty page URL and a secret of at least 16 characters. With neither variable set,
  // checkout is off without a log line.
  if (page && *page && secret && std::strlen(secret) >= 16)
    return std::make_unique<PaymentCheckout>(services, ledger, page, secret);
  if ((page && *page) || (secret && *secret))
    qb::log_line(
        "functions: checkout needs both QUILLARY_BACKEND_PAYMENT_CHECKOUT_URL and a webhook secret of at "
        "least 16 characters; checkout is off");
  return std::make_unique<NoCheckout>();
}

void register_checkout(Module& m, qb::FunctionRegistry& r) {
  // Provider pages are registered first. create-checkout uses the registry's default options and
  // captures the Module by reference.
  m.checkout->register_pages(r);
  r.add("create-checkout",
        [&m](const qb::FunctionCall& call, httplib::Response& res) { create_checkout(m, call, res); });
}

}  // namespace qf
