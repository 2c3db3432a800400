// The phone's wallet (`pocket`): the coin balance and the shop of the host's two stores, the job
// credits, the music library and the sync page.
//
// The game never adds or takes coins itself: it asks the host (every outbound line goes out on
// `command`) and takes each balance from the host's answer (`receive`). Two stores:
// - the device store, the wallet the host keeps for this device: plain "pocket" lines, and any
//   answer that arrives is taken (the last one wins);
// - the profile store (`profile`), the wallet of the player's account: numbered "collection"
//   requests that carry the revision they change, and only the answer to the last one is taken.
// Each game starts on the device store; the choice is not kept.
//
// Waiting: each store has one waiting flag with a deadline on the monotonic millisecond clock; the
// device store's flag is shared by its shop, the music list and the sync page. Deadlines are only
// looked at in `tick` (the phone's frame on pages 14 to 26, a profile page's refresh, the profile
// loft's step).
//
// Job credits: a job started while the account can credit it (`can_credit`) is an account job: the
// account credits it itself from the pose line's job flag (`job_flag`: 1 while it runs, 2 for the
// 900 ms after its end); any other finished job sends "earn" and the host pays the device store.
//
// Pages 13 "Приложения", 14 "Мой счёт", 15 "Коллекция авто", 16 "Квартира", 17 "Магнитола",
// 18 "Синхронизация" and 20 "Интерьер" are drawn by `draw` with the phone's kit (pocket_pages.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data/json.h"

namespace city {

class handset;
class pocket;

// The profile store: the account profile's wallet, reached by numbered requests.
class profile_shop {
 public:
  static constexpr int64_t WAIT_MS = 18000;

  bool selected = false;  // the active store
  int64_t funds = -1;     // -1: not loaded
  int64_t jobs = 0, daily = 0;
  std::array<bool, 7> owned{};
  int decor = 0;          // 0..7
  int design = 0;         // 0..8
  int64_t revision = -1;  // of the data held; -1 no valid data
  int64_t request = 0;    // the last request's id; grows with every request and clear
  bool loading = false;
  int64_t deadline = 0;  // monotonic ms
  std::string note;
  std::string verb;  // of the last request

  // A request ("view", "buy", "decor", "design") on the wallet's `command`; refused silently
  // unless selected and, for a change, holding data and idle.
  void send(pocket& wallet, std::string_view what, int value = 0);
  // A "collection" reply: false (and nothing changes) unless it is the one awaited.
  bool receive(const engine::Json& reply);
  void failed(std::string_view reason);
  void clear();
};

class pocket {
 public:
  static constexpr size_t GOODS = 7;
  static constexpr std::array<std::string_view, GOODS> NAMES{
      "Лофт", "Тканый ковёр", "Пальма", "Винил и колонки", "Каскад", "Север", "Форсаж"};
  static constexpr std::array<int64_t, GOODS> PRICES{650, 90, 180, 260, 300, 550, 850};
  static constexpr int64_t REFRESH_MS = 9000;   // "profile", "cloud" and the list requests
  static constexpr int64_t CHANGE_MS = 5000;    // "buy", "furnish", "design"
  static constexpr int64_t REPLACE_MS = 20000;  // "upload", "download"
  static constexpr int64_t FINISH_MS = 900;     // the pose lines report a finished account job
  static constexpr size_t NOTE_CHARS = 38;      // code points of an error text kept as the note
  static constexpr size_t TITLES = 5;           // titles of one list page
  static constexpr int LAST_LIST_PAGE = 1999;
  static constexpr float TITLE_WIDTH = 203.0f;  // a list title's room at size 16
  static constexpr std::string_view PROFILE_TIMEOUT = "Нет ответа · Обнови данные";
  static constexpr std::string_view DEVICE_TIMEOUT = "Обнови в приложении Zuventa";

  // The account's copy of the device store as a snapshot describes it.
  struct copy {
    int64_t revision = 0, balance = 0, jobs = 0;  // a revision above 0: a copy exists
  };

  // ---- the device store ----
  int64_t funds = -1;  // -1: not loaded
  int64_t jobs = 0, daily = 0, tours = 0;
  std::array<bool, GOODS> owned{};
  int decor = 0;   // bit 0 rug, bit 1 palm, bit 2 stereo
  int design = 0;  // layout * 3 + scheme
  bool loading = false;
  int64_t deadline = 0;
  std::string note;
  int ask = -1;  // the good of the open purchase question
  // ---- sync ----
  std::optional<copy> preview;  // none until a snapshot brings one
  std::string confirm;          // "", "upload" or "download"
  // ---- music ----
  bool library = true;  // the library, else the play queue
  int offset = 0;       // list page 0..1999
  std::vector<std::string> songs;
  bool more = false;
  // ---- job credit ----
  bool account_job = false;  // the running job pays into the profile store
  bool on_foot = false;      // the running job is the walk
  bool job_lost = false;     // the friends room dropped while the account job ran
  int64_t finish_until = 0;  // monotonic ms; 0 none

  profile_shop profile;
  std::function<void(const std::string& line)> command;  // every outbound wallet line
  // Where notices go when the phone has no game (tests); the friends room's notice otherwise.
  std::function<void(const std::string& text)> notice;

  // Keeps the phone, connects `award` to the minimap's `completed` and the profile loft's hooks.
  void setup(handset& phone);
  // One device-store line {"action", "i", "op":"pocket"}.
  void send(std::string_view action, int i = 0);
  // Reloads what page `page` shows (the phone calls it on opening pages 14-18 and 20).
  void refresh(int page);
  // Applies the deadlines.
  void tick();
  // One inbound pocket line.
  void receive(std::string_view line);
  // Forgets everything of both stores.
  void clear();
  // A "priv" action of the wallet's pages, without its prefix.
  void act(const std::string& key);
  // Pages 13 to 18 and 20.
  void draw(handset& phone) const;
  // The store switch at `y` of pages 14, 15, 16 (and 20 without data).
  void sources(handset& phone, float y) const;

  // A list title as its row shows it: one too wide (by `width`) loses code points from its end
  // until it fits and then gets "…".
  static std::string fit(std::string_view title, const std::function<float(std::string_view)>& width);

  // ---- job credit ----
  bool can_credit() const;
  void job_start(bool active, bool walking = false);
  void interrupt_walk(const std::string& reason);
  void job_offline();
  int job_flag(bool walking) const;
  void award(int task);

  // ---- the active store ----
  bool on_profile() const { return profile.selected; }
  int64_t balance() const { return on_profile() ? profile.funds : funds; }
  bool has(size_t good) const { return good < GOODS && (on_profile() ? profile.owned[good] : owned[good]); }
  int decor_mask() const { return on_profile() ? profile.decor : decor; }
  int loft_design() const { return on_profile() ? profile.design : design; }
  bool waiting() const { return on_profile() ? profile.loading : loading; }
  const std::string& active_note() const { return on_profile() ? profile.note : note; }
  // The store switch can be used: no question open and no store busy but with a "view".
  bool switch_idle() const;

 private:
  void wait(int64_t ms);
  void tell(const std::string& text) const;
  void redraw() const;
  int page() const;
  void snapshot(const engine::Json& line);
  void music(const engine::Json& line);
  void item(int good);
  // Pages, in pocket_pages.cpp.
  void hub_page(handset& phone) const;
  void account_page(handset& phone) const;
  void cars_page(handset& phone) const;
  void home_page(handset& phone) const;
  void question(handset& phone, float y) const;
  void design_page(handset& phone) const;
  void music_page(handset& phone) const;
  void sync_page(handset& phone) const;
  void no_data(handset& phone) const;
  void foot(handset& phone, float y, std::string_view busy, std::string_view profile_tip,
            std::string_view device_tip) const;

  handset* phone_ = nullptr;
};

// The first `count` code points of an error text (a non-text value's JSON form).
std::string cut_text(const engine::Json& value, size_t count);

}  // namespace city
