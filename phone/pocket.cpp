/*
 * Keeps the player's coins, goods and loft look in two stores, one on the device and one in the
 * online profile, and lets the shop pages switch between them. Requests leave as JSON lines
 * through `command`; receive() sorts the answers by their members into profile replies, errors,
 * track lists and device snapshots. Profile requests are numbered and their changes name the
 * revision last received, while device requests share one `loading` flag and deadline. tick() has
 * to run regularly, because it ends the waits that get no answer. The job functions decide which
 * store a finished job counts for.
 */
#include "phone/pocket.h"

#include <algorithm>

#include "core/drive.h"
#include "engine/core/clock.h"
#include "engine/data/utf8.h"
#include "phone/collection_cars.h"

namespace city {

namespace {

using engine::Json;

// Counts far beyond any wallet's are held at 2^53 so that prices and shortfalls stay exact.
constexpr int64_t COUNT_MAX = int64_t{1} << 53;

// A member read as a whole number (fraction dropped, saturated), or nullopt when it is missing or
// no finite number.
std::optional<int64_t> whole_at(const Json& object, std::string_view key) {
  const std::optional<int64_t> v = engine::json_int_at(object, key);
  if (!v) return std::nullopt;
  // A value of 10^17 becomes 9007199254740992. Negative values pass through, so callers that need
  // a real balance test for that themselves.
  return std::clamp(*v, -COUNT_MAX, COUNT_MAX);
}

// Seven owned flags from an array of exactly seven booleans or numbers; nullopt otherwise.
std::optional<std::array<bool, pocket::GOODS>> owned_of(const Json& object) {
  const auto it = object.find("owned");
  const Json::array_t* list = it != object.end() ? it->get_ptr<const Json::array_t*>() : nullptr;
  if (list == nullptr || list->size() != pocket::GOODS) return std::nullopt;
  std::array<bool, pocket::GOODS> out{};
  size_t i = 0;
  // One element that is neither a boolean nor a number rejects the whole list, so a caller does
  // not get half-read ownership.
  for (const Json& v : *list) {
    if (v.is_boolean()) {
      out[i] = v.get<bool>();
    } else if (const std::optional<double> n = engine::json_number(v)) {
      out[i] = *n != 0.0;
    } else {
      return std::nullopt;
    }
    ++i;
  }
  return out;
}

// "note" as text, empty without it (or when it is not text).
std::string note_of(const Json& object) {
  const auto it = object.find("note");
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

int design_of(int64_t v) {
  return static_cast<int>(std::clamp<int64_t>(v, 0, 8));
}
// Keeps the low three bits, one for each of the goods 1 to 3 that item() switches: 13 (binary
// 1101) becomes 5 (101).
int decor_of(int64_t v) {
  return static_cast<int>(v & 7);
}

bool is_shop_page(int page) {
  return (page >= 14 && page <= 16) || page == 20;
}

}  // namespace

// A value that is not a string is written out as JSON, so an error sent as the number 404 still
// gives the text "404".
std::string cut_text(const Json& value, size_t count) {
  return engine::utf8_cut(value.is_string() ? value.get_ref<const std::string&>() : engine::json_write(value),
                          count);
}

// ---- the profile store --------------------------------------------------------------------------

void profile_shop::send(pocket& wallet, std::string_view what, int value) {
  // A view may replace a request under way and needs no revision. A change needs a loaded profile
  // (`revision` not negative) and no request pending; otherwise it is dropped without a message.
  if (!selected) return;
  const bool view = what == "view";
  if (!view && (revision < 0 || loading)) return;
  // The new number makes an answer to any earlier request stale: receive() accepts just the latest
  // one.
  ++request;
  loading = true;
  deadline = engine::ticks_msec() + WAIT_MS;
  verb = std::string(what);
  note.clear();
  Json line{{"action", "collection"}, {"op", "pocket"}, {"request", request}, {"verb", verb}};
  if (view) {
    // Until the view is answered the profile counts as not loaded, which holds back changes.
    revision = -1;
  } else {
    line["revision"] = revision;
    line["value"] = value;
  }
  // Without a `command` the request still counts as pending, and tick() ends it at the deadline.
  if (wallet.command) wallet.command(engine::json_write(line));
}

// Returns false for an answer that is not awaited, so the caller leaves everything as it is. True
// means the answer was consumed, even when it reported an error or lacked a member.
bool profile_shop::receive(const Json& reply) {
  if (!selected || !loading) return false;
  const std::optional<int64_t> id = engine::json_int_at(reply, "collection");
  if (!id || *id != request) return false;
  loading = false;
  if (const auto error = reply.find("error"); error != reply.end()) {
    failed(cut_text(*error, pocket::NOTE_CHARS));
    return true;
  }
  const std::optional<std::array<bool, pocket::GOODS>> goods = owned_of(reply);
  const std::optional<int64_t> rev = whole_at(reply, "revision"), balance = whole_at(reply, "balance");
  const std::optional<int64_t> day = whole_at(reply, "daily"), all = whole_at(reply, "jobs");
  const std::optional<int64_t> look = whole_at(reply, "design"), mask = whole_at(reply, "decor");
  // All members are checked before the first is stored, so a faulty answer cannot mix new values
  // with old ones.
  if (!goods || !rev || !balance || *balance < 0 || !day || !all || !look || !mask) {
    failed("Обнови данные профиля");
    return true;
  }
  revision = *rev;
  owned = *goods;
  funds = *balance;
  jobs = *all;
  daily = *day;
  decor = decor_of(*mask);
  design = design_of(*look);
  note = note_of(reply);
  return true;
}

// Goods and funds stay as last shown, but the revision of -1 blocks changes until a view succeeds.
void profile_shop::failed(std::string_view reason) {
  loading = false;
  note = std::string(reason);
  revision = -1;
}

// The number is raised so that a late answer cannot match after the profile is selected again:
// with request 5 pending, this makes it 6 and the next send 7. Funds of -1 mean "not loaded",
// unlike an empty balance of 0.
void profile_shop::clear() {
  selected = false;
  ++request;
  loading = false;
  revision = -1;
  funds = -1;
  owned.fill(false);
  decor = design = 0;
  jobs = daily = 0;
  note.clear();
  verb.clear();
}

// ---- the wallet ---------------------------------------------------------------------------------

void pocket::setup(handset& phone) {
  phone_ = &phone;
  drive* game = phone.game;
  if (game == nullptr) return;
  // These callbacks hold `this`, so the wallet must stay at its address for as long as the radar
  // and the loft can call them.
  game->radar->completed = [this](int task) { award(task); };
  interior::profile_store& loft = game->room->profile;
  loft.waiting = [this] { return profile.loading; };
  loft.has_data = [this] { return profile.selected && profile.revision >= 0; };
  loft.design = [this](int d) { profile.send(*this, "design", d); };
}

void pocket::send(std::string_view action, int i) {
  if (!command) return;
  command(engine::json_write(Json{{"action", action}, {"i", i}, {"op", "pocket"}}));
}

// Called before send(): an answer that arrives inside `command` clears `loading`, and a later
// wait() would set it again.
void pocket::wait(int64_t ms) {
  loading = true;
  deadline = engine::ticks_msec() + ms;
}

void pocket::tell(const std::string& text) const {
  if (phone_ != nullptr && phone_->game != nullptr) {
    phone_->game->party.tell(text);
  } else if (notice) {
    notice(text);
  }
}

void pocket::redraw() const {
  if (phone_ != nullptr) phone_->queue_redraw();
}

int pocket::page() const {
  return phone_ != nullptr ? phone_->page : handset::HOME;
}

// A pending profile view does not block the switch, since its answer can be dropped, but a pending
// change does. `loading` of the device store matters only while that store is the one in use.
bool pocket::switch_idle() const {
  if (ask >= 0) return false;
  if (profile.loading && profile.verb != "view") return false;
  return profile.selected || !loading;
}

void pocket::refresh(int shown) {
  ask = -1;
  note.clear();
  if (is_shop_page(shown) && profile.selected) {
    // Ends an expired request first; otherwise its `loading` flag would keep the new view from
    // being sent.
    tick();
    if (!profile.loading) profile.send(*this, "view");
    return;
  }
  wait(REFRESH_MS);
  preview.reset();
  confirm.clear();
  if (shown == 18) {
    send("cloud");
  } else if (shown == 17) {
    songs.clear();
    more = false;
    send(library ? "library" : "queue", offset);
  } else {
    send("profile");
  }
}

void pocket::tick() {
  const int64_t now = engine::ticks_msec();
  if (profile.loading && now >= profile.deadline) {
    profile.failed(PROFILE_TIMEOUT);
    // Inside his own profile loft the lapsed design request says so on the status line.
    drive* game = phone_ != nullptr ? phone_->game : nullptr;
    if (game != nullptr && game->room->active && game->room->profile_home)
      game->radar->status->set_text(profile.note);
    redraw();
  }
  if (loading && now >= deadline) {
    loading = false;
    note = std::string(DEVICE_TIMEOUT);
    redraw();
  }
}

void pocket::receive(std::string_view line) {
  const std::optional<Json> parsed = engine::json_parse(line);
  if (!parsed || !parsed->is_object()) return;
  const Json& obj = *parsed;
  const auto op = obj.find("op");
  if (op == obj.end() || !op->is_string() || op->get_ref<const std::string&>() != "pocket") return;
  // The order matters: a failed profile request carries both "collection" and "error", and must
  // reach the profile rather than end the device's wait.
  if (obj.contains("clear")) {
    clear();
  } else if (obj.contains("collection")) {
    const bool design_answer = profile.verb == "design";
    if (!profile.receive(obj)) return;
    // A design answer while the player stands in his own profile loft shows there at once.
    drive* game = phone_ != nullptr ? phone_->game : nullptr;
    if (design_answer && game != nullptr && game->room->active && game->room->profile_home) {
      interior& loft = *game->room;
      // A refused design has left the revision at -1, so the loft keeps its look and just the note
      // is shown. Nine designs share three styles: design 7 gives style 7 % 3 = 1.
      if (profile.revision >= 0) {
        loft.style = profile.design % 3;
        loft.furnish();
      }
      game->radar->status->set_text(profile.note);
    }
  } else if (const auto error = obj.find("error"); error != obj.end()) {
    note = cut_text(*error, NOTE_CHARS);
    loading = false;
  } else if (const auto list = obj.find("songs"); list != obj.end() && list->is_array()) {
    music(obj);
  } else if (const auto goods = obj.find("owned");
             goods != obj.end() && goods->is_array() && goods->size() == GOODS) {
    snapshot(obj);
  }
  redraw();
}

void pocket::snapshot(const Json& line) {
  const std::optional<std::array<bool, GOODS>> goods = owned_of(line);
  const std::optional<int64_t> balance = whole_at(line, "balance");
  // A snapshot without a usable balance would read as "not loaded" (or worse): it is ignored.
  if (!goods || !balance || *balance < 0) return;
  // The old preview goes even when the line brings none, and a new one is taken only with all
  // three numbers, since "upload" and "download" are allowed by its presence.
  preview.reset();
  if (const auto p = line.find("preview"); p != line.end() && p->is_object()) {
    const std::optional<int64_t> rev = whole_at(*p, "revision"), coins = whole_at(*p, "balance"),
                                 count = whole_at(*p, "jobs");
    if (rev && coins && count) preview = copy{*rev, *coins, *count};
  }
  owned = *goods;
  funds = *balance;
  daily = whole_at(line, "daily").value_or(0);
  jobs = whole_at(line, "jobs").value_or(0);
  tours = whole_at(line, "tours").value_or(0);
  decor = decor_of(whole_at(line, "decor").value_or(0));
  design = design_of(whole_at(line, "design").value_or(0));
  // On page 17 the wait is for a track list, so a snapshot arriving there must not end it or
  // overwrite its note.
  if (page() != 17) {
    loading = false;
    note = note_of(line);
  }
  const int64_t amount = whole_at(line, "amount").value_or(0);
  if (amount > 0) {
    std::string text = "+";
    text += std::to_string(amount);
    text += " монет  ·  На счету ";
    text += std::to_string(funds);
    tell(text);
  }
}

void pocket::music(const Json& line) {
  const Json::array_t* list = line.find("songs")->get_ptr<const Json::array_t*>();
  if (list == nullptr) return;
  std::vector<std::string> titles;
  for (const Json& title : *list) {
    if (titles.size() == TITLES) break;
    if (!title.is_string()) return;  // a list of anything but titles is not a list
    titles.push_back(title.get<std::string>());
  }
  // Stored only after the loop, so a list refused halfway leaves the titles shown before.
  songs = std::move(titles);
  more = engine::json_flag_at(line, "more").value_or(false);
  if (page() == 17) {
    loading = false;
    note = songs.empty() ? "Нет треков" : "";
  }
}

void pocket::clear() {
  drive* game = phone_ != nullptr ? phone_->game : nullptr;
  // Done while the profile's data is still there: the loft shows that profile's goods and must not
  // stay open once they are cleared.
  if (game != nullptr && game->room->active && game->room->profile_home) game->room->leave();
  profile.clear();
  job_offline();
  preview.reset();
  confirm.clear();
  owned.fill(false);
  funds = -1;
  jobs = daily = tours = 0;
  decor = design = 0;
  ask = -1;
  songs.clear();
  more = false;
  loading = false;
  note.clear();
  redraw();
}

// ---- actions ------------------------------------------------------------------------------------

void pocket::act(const std::string& key) {
  const int shown = page();
  const auto digit = [&key](std::string_view head) -> int {
    // Takes exactly one digit after the head: "item4" gives 4, while "item", "item12" and "itemx"
    // give -1 and fall through to the next test.
    if (key.size() != head.size() + 1 || key.compare(0, head.size(), head) != 0) return -1;
    const char c = key.back();
    return c >= '0' && c <= '9' ? c - '0' : -1;
  };
  if (key == "local" || key == "online") {
    if (!is_shop_page(shown) || !switch_idle()) return;
    if (key == "online") {
      profile.selected = true;
    } else {
      // This also unselects the profile, so the refresh() below asks the device store.
      profile.clear();
    }
    refresh(shown);
  } else if (const int d = digit("design"); d >= 0) {
    if (waiting() || !has(0) || d > 8 || d == loft_design()) return;
    if (on_profile()) {
      profile.send(*this, "design", d);
    } else {
      wait(CHANGE_MS);
      send("design", d);
    }
  } else if (key == "refresh") {
    refresh(shown);
  } else if (key == "cancel") {
    ask = -1;
    confirm.clear();
  } else if (const int good = digit("item"); good >= 0) {
    item(good);
  } else if (key == "buy") {
    if (ask < 0 || waiting()) return;
    const auto g = static_cast<size_t>(ask);
    // The question is closed before the checks, and these are repeated because the goods or the
    // balance may have changed since item() asked.
    ask = -1;
    if (has(g) || balance() < PRICES[g]) return;
    if (on_profile()) {
      profile.send(*this, "buy", static_cast<int>(g));
    } else {
      wait(CHANGE_MS);
      send("buy", static_cast<int>(g));
    }
  } else if (key == "library" || key == "queue") {
    library = key == "library";
    offset = 0;
    refresh(17);
  } else if (key == "next" || key == "prev") {
    offset = std::clamp(offset + (key == "next" ? 1 : -1), 0, LAST_LIST_PAGE);
    refresh(17);
  } else if (const int track = digit("track"); track >= 0) {
    if (static_cast<size_t>(track) >= songs.size() || loading) return;
    send("play", track);
    note = "Выбрано  ·  ";
    note += engine::utf8_cut(songs[static_cast<size_t>(track)], 20);
  } else if (key == "upload" || key == "download") {
    // This only notes the choice; "replace" sends it. Both steps need a preview, and refresh()
    // discards it together with the choice.
    if (preview && !loading) confirm = key;
  } else if (key == "replace") {
    if (confirm.empty() || !preview || loading) return;
    wait(REPLACE_MS);
    send(confirm);
    preview.reset();
    confirm.clear();
  }
}

void pocket::item(int good) {
  // A negative balance means the store in use has not loaded, so nothing can be bought or used
  // yet.
  if (waiting() || balance() < 0 || good >= static_cast<int>(GOODS)) return;
  if (on_profile() && profile.revision < 0) return;
  const auto g = static_cast<size_t>(good);
  // A reference, so that a refusal written below appears in the note of the store being shown.
  std::string& refusal = on_profile() ? profile.note : note;
  if (!has(g)) {
    ask = good;
    return;
  }
  drive* game = phone_ != nullptr ? phone_->game : nullptr;
  if (good >= 4) {
    if (game == nullptr) return;
    if (game->party.driver != 0) {
      refusal = "Сначала выйди из машины";
    } else if (!game->motorcycle(false)) {
      refusal = "Отойди от транспорта на 3 м";
    } else {
      // Goods 4 to 6 are the cars 0 to 2.
      collection_cars::apply(*game, good - 4);
      phone_->dirty = true;
      phone_->close();
    }
  } else if (good >= 1) {
    if (on_profile()) {
      // The profile is sent the whole new mask: with mask 5 (binary 101), good 2 flips bit 1 and
      // gives 7. The device is sent just the index, here 1.
      profile.send(*this, "decor", profile.decor ^ (1 << (good - 1)));
    } else {
      wait(CHANGE_MS);
      send("furnish", good - 1);
    }
  } else {
    if (game == nullptr) return;
    const bool grounded = !game->walking() || (!game->person->resting && game->person->bend == 0.0f &&
                                               game->person->air <= 0.02f);
    if (game->party.driver != 0 || game->party.tour.phase != 0 || !grounded) {
      refusal = "Заверши поездку и встань на ноги";
      return;
    }
    // Read before close() and stop(), so that enter() gets the store and look chosen here whatever
    // those calls change.
    const bool from_profile = on_profile();
    const int mask = decor_mask(), look = loft_design();
    phone_->close();
    game->party.stop();
    game->room->enter(*game, 3, mask, look, from_profile);
  }
}

// ---- job credit ---------------------------------------------------------------------------------

bool pocket::can_credit() const {
  const drive* game = phone_ != nullptr ? phone_->game : nullptr;
  return profile.selected && profile.revision >= 0 && game != nullptr && game->party.ready;
}

void pocket::job_start(bool active, bool walking) {
  // Decided once at the start: choosing another store during the job does not move its credit.
  // With `active` false this resets the job's state without a message.
  account_job = active && can_credit();
  on_foot = walking;
  job_lost = false;
  finish_until = 0;
  if (!active) return;
  std::string text = !walking ? "Курьер" : account_job ? "Три витрины" : "Прогулка";
  text += account_job ? " · Монеты в профиле" : " · Монеты на устройстве";
  tell(text);
}

void pocket::interrupt_walk(const std::string& reason) {
  drive* game = phone_ != nullptr ? phone_->game : nullptr;
  if (game == nullptr || !game->radar->walk.active || !game->radar->walk.course) return;
  game->radar->toggle_walk();
  job_start(false);
  tell(reason);
}

void pocket::job_offline() {
  // A walk with a course is cancelled outright, which also resets `account_job`; a courier job
  // goes on and is only marked lost, so award() will refuse its credit.
  interrupt_walk("Прогулка отменена · Нет связи");
  if (account_job) job_lost = true;
  finish_until = 0;
}

// Gives 1 while a credited job of the asked kind is under way, 2 until FINISH_MS after its end,
// and 0 otherwise. The 2 does not depend on `account_job`, which award() has already cleared by
// then.
int pocket::job_flag(bool walking) const {
  if (walking != on_foot) return 0;
  const drive* game = phone_ != nullptr ? phone_->game : nullptr;
  if (account_job && !job_lost && game != nullptr) {
    const bool under_way =
        walking ? game->radar->walk.active && game->radar->walk.course : game->radar->mission;
    if (under_way) return 1;
  }
  return engine::ticks_msec() < finish_until ? 2 : 0;
}

void pocket::award(int task) {
  // Task 1 is the walk and 0 the courier. A job credited to the profile sends no "earn" from here:
  // it opens the time window that job_flag() reports as 2, or says that the credit was lost.
  if (account_job && task == (on_foot ? 1 : 0)) {
    account_job = false;
    const drive* game = phone_ != nullptr ? phone_->game : nullptr;
    if (!job_lost && game != nullptr && game->party.ready) {
      finish_until = engine::ticks_msec() + FINISH_MS;
      tell("Проверяем маршрут…");
    } else {
      tell("Связь прервалась · Заказ не засчитан");
    }
    return;
  }
  // Other jobs are paid on the device; a task number outside 0 to 2 is ignored.
  if (task >= 0 && task <= 2) send("earn", task);
}

}  // namespace city
