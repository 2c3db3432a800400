// The host's side of the game's wallet: the device store's plain lines, the profile store's
// numbered "collection" requests, the music list and sync, and the account job credit.
//
// Rules:
// - Every request a game waits on is answered at once, in the handler: after its change has been
//   committed in one transaction (account_store::change_wallets), or with an "error" reply. A
//   change that the store fails to commit is answered with an error, never with the new state.
// - Goods are the ids 0 to 6 at the game's prices; an unknown id and a good already owned are
//   refused. Decor stands only when owned; a design needs the loft.
// - "earn" (a device job's end) pays only for the tasks 0 to 2 and only when EARN_GAP_MS has
//   passed since the game linked and since the last job paid: no job of the game ends sooner.
// - An account job is paid from the pose lines' job flag: a run opens at the first line with the
//   flag 1 of its mode ("courier" in the car, "stroll" on foot) and closes at the first line of
//   that mode with the flag 2, which pays when the run lasted at least RUN_MIN_MS and went at
//   least RUN_MIN_M from where it opened. A line of that mode without a flag drops the run unpaid;
//   a flag 2 without an open run pays nothing.
#include <array>
#include <cmath>
#include <ctime>

#include "host/hub.h"

namespace city_host {

namespace {

using engine::Json;

constexpr std::array<int64_t, 7> PRICES{650, 90, 180, 260, 300, 550, 850};
constexpr std::array<std::string_view, 7> NAMES{"Лофт",   "Тканый ковёр", "Пальма", "Винил и колонки",
                                                "Каскад", "Север",        "Форсаж"};
constexpr std::array<int64_t, 3> PAY{150, 90, 150};  // courier run, walk, trip to the concert
constexpr int64_t THIRD_JOB_BONUS = 300;
constexpr int64_t EARN_GAP_MS = 8000;
constexpr int64_t RUN_MIN_MS = 8000;
constexpr double RUN_MIN_M = 20.0;
constexpr size_t LIST_PAGE = 5;
constexpr int64_t LIST_PAGES = 2000;
constexpr size_t QUEUE_MAX = 200;
constexpr int64_t COINS_MAX = int64_t{1} << 40;

// A whole number within [lo, hi], or nullopt.
std::optional<int64_t> whole(const Json& line, std::string_view key, int64_t lo, int64_t hi) {
  const std::optional<double> v = engine::json_number_at(line, key);
  if (!v || std::floor(*v) != *v || *v < static_cast<double>(lo) || *v > static_cast<double>(hi))
    return std::nullopt;
  return static_cast<int64_t>(*v);
}

std::optional<std::string> text_at(const Json& line, std::string_view key) {
  const auto it = line.find(key);
  if (it == line.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

int64_t today() {
  return static_cast<int64_t>(std::time(nullptr)) / 86400;
}

Json owned_array(int64_t bits) {
  Json out = Json::array();
  for (size_t i = 0; i < PRICES.size(); ++i) out.push_back((bits >> i & 1) != 0);
  return out;
}

bool has(const Wallet& w, int64_t good) {
  return (w.owned >> good & 1) != 0;
}

// Pays one job into a wallet: the day's count starts again on a new day, the third job of a day
// brings the bonus. Returns the coins paid.
int64_t pay(Wallet& w, int64_t coins) {
  const int64_t day = today();
  if (w.day != day) {
    w.day = day;
    w.daily = 0;
  }
  ++w.daily;
  ++w.jobs;
  if (w.daily == 3) coins += THIRD_JOB_BONUS;
  w.coins = std::min(w.coins + coins, COINS_MAX);
  ++w.revision;
  return coins;
}

// The shop's changes, shared by both stores: "" when done, else the refusal.
std::string buy(Wallet& w, int64_t good) {
  if (good < 0 || good >= static_cast<int64_t>(PRICES.size())) return "Нет такого товара";
  if (has(w, good)) return "Уже куплено";
  const int64_t price = PRICES[static_cast<size_t>(good)];
  if (w.coins < price) return "Не хватает монет";
  w.coins -= price;
  w.owned |= int64_t{1} << good;
  ++w.revision;
  return "";
}

std::string set_decor(Wallet& w, int64_t mask) {
  if (mask < 0 || mask > 7) return "Нет такого предмета";
  for (int64_t bit = 0; bit < 3; ++bit) {
    if ((mask >> bit & 1) != 0 && !has(w, bit + 1)) return "Сначала купи предмет";
  }
  w.decor = mask;
  ++w.revision;
  return "";
}

std::string set_design(Wallet& w, int64_t design) {
  if (design < 0 || design > 8) return "Нет такого интерьера";
  if (!has(w, 0)) return "Нужен собственный лофт";
  w.design = design;
  ++w.revision;
  return "";
}

Json device_snapshot(const Wallets& w) {
  const Wallet& d = w.device;
  return Json{{"op", "pocket"},     {"owned", owned_array(d.owned)},
              {"balance", d.coins}, {"jobs", d.jobs},
              {"daily", d.daily},   {"tours", d.tours},
              {"decor", d.decor},   {"design", d.design}};
}

Json profile_reply(int64_t request, const Wallet& p) {
  return Json{{"op", "pocket"},
              {"collection", request},
              {"revision", p.revision},
              {"balance", p.coins},
              {"owned", owned_array(p.owned)},
              {"daily", p.daily},
              {"jobs", p.jobs},
              {"design", p.design},
              {"decor", p.decor}};
}

constexpr std::string_view STORE_FAILED = "Не сохранилось · Попробуй ещё раз";

// One change of the sender's wallets: `edit` returns "" when it changed them, else its refusal.
// The result: "" when committed, else the refusal or the store's failure (logged).
std::string commit(hub& h, Client& sender, Wallets& out, const std::function<std::string(Wallets&)>& edit) {
  if (h.store() == nullptr) return std::string(STORE_FAILED);
  std::string refusal;
  const bool done = h.store()->change_wallets(sender.account, [&](Wallets& w) {
    refusal = edit(w);
    out = w;
    return refusal.empty();
  });
  if (done) return "";
  if (!refusal.empty()) return refusal;
  h.log("the wallet of client " + std::to_string(sender.id) + " was not saved: " + h.store()->last_error());
  return std::string(STORE_FAILED);
}

void error_reply(hub& h, Client& to, std::string_view text) {
  h.send_line(to, Json{{"op", "pocket"}, {"error", text}});
}

void collection(hub& h, Client& sender, const Json& line) {
  const std::optional<int64_t> request = whole(line, "request", 0, INT64_MAX / 2);
  if (!request) return;  // nothing to answer to
  const auto fail = [&](std::string_view text) {
    h.send_line(sender, Json{{"op", "pocket"}, {"collection", *request}, {"error", text}});
  };
  const std::optional<std::string> verb = text_at(line, "verb");
  if (!verb || (*verb != "view" && *verb != "buy" && *verb != "decor" && *verb != "design")) {
    fail("Неверный запрос");
    return;
  }
  Wallets w;
  std::string result;
  int64_t bought = -1;
  if (*verb == "view") {
    result = commit(h, sender, w, [](Wallets&) { return std::string(); });
  } else {
    const std::optional<int64_t> revision = whole(line, "revision", 0, INT64_MAX / 2);
    const std::optional<int64_t> value = whole(line, "value", -1, 99);
    if (!revision || !value) {
      fail("Неверный запрос");
      return;
    }
    result = commit(h, sender, w, [&](Wallets& all) -> std::string {
      Wallet& p = all.profile;
      if (p.revision != *revision) return "Данные изменились · Обнови";
      if (*verb == "buy") {
        bought = *value;
        return buy(p, *value);
      }
      if (*verb == "decor") return set_decor(p, *value);
      return set_design(p, *value);
    });
  }
  if (!result.empty()) {
    fail(result);
    return;
  }
  Json reply = profile_reply(*request, w.profile);
  if (bought >= 0) reply["note"] = "Куплено: " + std::string(NAMES[static_cast<size_t>(bought)]);
  if (*verb == "design") reply["note"] = "Интерьер сохранён";
  h.send_line(sender, reply);
}

void music_list(hub& h, Client& sender, bool library, int64_t page) {
  std::vector<std::string> titles;
  const int64_t from = page * static_cast<int64_t>(LIST_PAGE);
  if (library) {
    if (h.store() != nullptr) titles = h.store()->songs(sender.account, from, LIST_PAGE + 1);
  } else {
    // The queue, latest first.
    for (int64_t i = static_cast<int64_t>(sender.queue.size()) - 1 - from;
         i >= 0 && titles.size() <= LIST_PAGE; --i) {
      titles.push_back(sender.queue[static_cast<size_t>(i)]);
    }
  }
  const bool more = titles.size() > LIST_PAGE;
  if (more) titles.resize(LIST_PAGE);
  sender.listed = titles;
  h.send_line(sender, Json{{"op", "pocket"}, {"songs", titles}, {"more", more}});
}

}  // namespace

void pocket_op(hub& h, Client& sender, const Json& line) {
  const std::optional<std::string> action = text_at(line, "action");
  if (!action) return;
  if (*action == "collection") {
    collection(h, sender, line);
    return;
  }
  const std::optional<int64_t> i = whole(line, "i", 0, LIST_PAGES - 1);
  if (*action == "library" || *action == "queue") {
    if (!i) return error_reply(h, sender, "Неверный запрос");
    return music_list(h, sender, *action == "library", *i);
  }
  if (*action == "play") {
    if (!i || *i >= static_cast<int64_t>(sender.listed.size())) return;
    const std::string title = sender.listed[static_cast<size_t>(*i)];
    if (sender.queue.size() >= QUEUE_MAX) sender.queue.erase(sender.queue.begin());
    sender.queue.push_back(title);
    h.log("client " + std::to_string(sender.id) + " plays a track of its library");
    sender.music = 0;
    h.send_frame(sender);
    return;
  }
  std::function<std::string(Wallets&)> edit;
  std::string note;
  int64_t amount = 0;
  bool with_copy = false;
  if (*action == "profile" || *action == "cloud") {
    with_copy = *action == "cloud";
    edit = [](Wallets&) { return std::string(); };
  } else if (*action == "buy") {
    if (!i) return error_reply(h, sender, "Нет такого товара");
    edit = [&](Wallets& w) { return buy(w.device, *i); };
    if (*i < static_cast<int64_t>(NAMES.size()))
      note = "Куплено: " + std::string(NAMES[static_cast<size_t>(*i)]);
  } else if (*action == "furnish") {
    if (!i || *i > 2) return error_reply(h, sender, "Нет такого предмета");
    edit = [&](Wallets& w) { return set_decor(w.device, w.device.decor ^ (int64_t{1} << *i)); };
  } else if (*action == "design") {
    if (!i) return error_reply(h, sender, "Нет такого интерьера");
    edit = [&](Wallets& w) { return set_design(w.device, *i); };
  } else if (*action == "earn") {
    if (!i || *i > 2) return;
    const int64_t now = h.now_ms();
    if (now - sender.attached_ms < EARN_GAP_MS ||
        (sender.paid_ms >= 0 && now - sender.paid_ms < EARN_GAP_MS)) {
      h.log("client " + std::to_string(sender.id) + " reported a job sooner than one can end: not paid");
      return;
    }
    edit = [&](Wallets& w) {
      amount = pay(w.device, PAY[static_cast<size_t>(*i)]);
      if (*i == 2) ++w.device.tours;
      return std::string();
    };
  } else if (*action == "upload") {
    with_copy = true;
    edit = [](Wallets& w) {
      const int64_t revision = w.copy.revision + 1;
      w.copy = w.device;
      w.copy.revision = revision;
      return std::string();
    };
    note = "Копия сохранена в аккаунте";
  } else if (*action == "download") {
    with_copy = true;
    edit = [](Wallets& w) -> std::string {
      if (w.copy.revision <= 0) return "Копий пока нет";
      const int64_t revision = w.device.revision + 1;
      w.device = w.copy;
      w.device.revision = revision;
      return "";
    };
    note = "Прогресс загружен на устройство";
  } else {
    return;  // not a line of the wallet
  }
  Wallets w;
  const std::string result = commit(h, sender, w, edit);
  if (!result.empty()) return error_reply(h, sender, result);
  if (*action == "earn") sender.paid_ms = h.now_ms();
  Json reply = device_snapshot(w);
  if (!note.empty()) reply["note"] = note;
  if (amount > 0) reply["amount"] = amount;
  if (with_copy)
    reply["preview"] = Json{{"revision", w.copy.revision}, {"balance", w.copy.coins}, {"jobs", w.copy.jobs}};
  h.send_line(sender, reply);
}

void job_flag(hub& h, Client& sender, const Json& line, bool car) {
  const std::optional<int64_t> flag = whole(line, car ? "courier" : "stroll", 1, 2);
  Client::Run& run = sender.run;
  const int64_t now = h.now_ms();
  const double east = sender.pose.east, south = sender.pose.south;
  if (run.since_ms >= 0 && run.car == car) {
    run.reach = std::max(run.reach, std::hypot(east - run.east, south - run.south));
  }
  if (!flag) {
    if (run.since_ms >= 0 && run.car == car) run.since_ms = -1;
    return;
  }
  if (*flag == 1) {
    if (run.since_ms < 0 || run.car != car) run = Client::Run{now, car, east, south, 0.0};
    return;
  }
  if (run.since_ms < 0 || run.car != car) return;
  const bool long_enough = now - run.since_ms >= RUN_MIN_MS && run.reach >= RUN_MIN_M;
  run.since_ms = -1;
  if (!long_enough) {
    h.log("client " + std::to_string(sender.id) + " reported an account job too short to be one: not paid");
    return;
  }
  Wallets w;
  const std::string result = commit(h, sender, w, [&](Wallets& all) {
    pay(all.profile, PAY[car ? 0 : 1]);
    return std::string();
  });
  if (result.empty()) {
    h.log("client " + std::to_string(sender.id) + "'s account job was paid");
  }
}

}  // namespace city_host
