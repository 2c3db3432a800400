// The wallet's phone pages: 13 "Приложения", 14 "Мой счёт", 15 "Коллекция авто", 16 "Квартира",
// 17 "Магнитола", 18 "Синхронизация" and 20 "Интерьер". Pages 14, 15, 16 and 20 read the active
// store; 17 and 18 always the device store. Wallet actions carry the phone's "priv" prefix.
#include <string>

#include "core/drive.h"
#include "engine/data/utf8.h"
#include "phone/collection_cars.h"
#include "phone/pocket.h"

namespace city {

namespace {

using engine::Rect2;
using engine::vec2;

// Every wallet action key is built through here, so the prefix the phone uses to route a press to
// the wallet is spelled in one place; priv("item2") gives "privitem2".
std::string priv(std::string_view key) {
  std::string out = "priv";
  out += key;
  return out;
}

std::string coins(int64_t n) {
  std::string out = std::to_string(n);
  out += " монет";
  return out;
}

// A balance of 1200 with 4 jobs reads "1200 монет  ·  4 работ". The sync page uses it for both the
// device store and the stored copy, so the two lines can be compared at a glance.
std::string coins_and_jobs(int64_t balance, int64_t jobs) {
  std::string out = coins(balance);
  out += "  ·  ";
  out += std::to_string(jobs);
  out += " работ";
  return out;
}

constexpr std::array<std::string_view, 3> SCHEMES{"Море", "Терракота", "Ирис"};
// Indexed by the same scheme number as SCHEMES, so the two arrays must keep the same order and
// length.
constexpr std::array<std::string_view, 3> SCHEME_COLOURS{"23585c", "824636", "4b4778"};
constexpr std::array<std::string_view, 3> LAYOUTS{"Свободное место", "Синтезатор", "Мастерская"};

constexpr float FOOT_Y = 440.0f;

}  // namespace

// The four pages that read the active store share one gate: when that store is the profile and its
// revision is still negative, no_data takes the place of the page. The page methods behind the
// gate can therefore read `profile` without testing for that themselves. Pages 17 and 18 bypass it
// because they do not depend on the chosen store.
void pocket::draw(handset& phone) const {
  switch (phone.page) {
    case 13:
      hub_page(phone);
      break;
    case 14:
    case 15:
    case 16:
    case 20:
      if (on_profile() && profile.revision < 0) {
        no_data(phone);
      } else if (phone.page == 14) {
        account_page(phone);
      } else if (phone.page == 15) {
        cars_page(phone);
      } else if (phone.page == 16) {
        home_page(phone);
      } else {
        design_page(phone);
      }
      break;
    case 17:
      music_page(phone);
      break;
    case 18:
      sync_page(phone);
      break;
    default:
      break;
  }
}

void pocket::hub_page(handset& phone) const {
  phone.row(74.0f, "Счёт и достижения", "page14");
  phone.row(130.0f, "Коллекция авто", "page15");
  phone.half(0, 186.0f, "Квартира", "page16");
  phone.half(1, 186.0f, "Интерьер", "page20");
  phone.row(239.0f, "Моя музыка", "page17");
  phone.half(0, 295.0f, "Фоторежим", "photo");
  phone.half(1, 295.0f, "Концерт", "page19", true);
  phone.row(348.0f, "Синхронизация", "page18");
}

// Both halves are drawn in every state, and the lit one marks the active store. While
// switch_idle() is false they carry an empty action instead of a key, so the row keeps its look
// but offers no switch.
void pocket::sources(handset& phone, float y) const {
  const bool idle = switch_idle();
  phone.half(0, y, "На устройстве", idle ? priv("local") : std::string(), !on_profile());
  phone.half(1, y, "В профиле", idle ? priv("online") : std::string(), on_profile());
}

// The design page has no source halves, so it gets its own "local" row at the bottom as the way
// back to the device store. While the profile is loading the method stops after the text, and
// neither the refresh row nor that way back is offered.
void pocket::no_data(handset& phone) const {
  const bool on_design = phone.page == 20;
  if (!on_design) sources(phone, 70.0f);
  const std::string_view text = profile.loading ? std::string_view("Получаем данные профиля…") : profile.note;
  phone.label(vec2(15.0f, 165.0f), 292.0f, text, 15.0f, handset::MUTED);
  if (profile.loading) return;
  phone.row(190.0f, "Обновить данные", priv("refresh"));
  if (on_design) phone.row(246.0f, "На устройстве", priv("local"));
}

// Picks one line by priority: the busy text while a request is pending, then the active store's
// own note, and only when that is empty the standing tip for the store in use.
void pocket::foot(handset& phone, float y, std::string_view busy, std::string_view profile_tip,
                  std::string_view device_tip) const {
  std::string_view text = busy;
  if (!waiting()) {
    text = !active_note().empty() ? std::string_view(active_note()) : on_profile() ? profile_tip : device_tip;
  }
  phone.label(vec2(15.0f, y), 292.0f, text, 13.0f, handset::MUTED);
}

// The balance line and, without a balance, the refresh row; false when there is no body to draw.
static bool balance_head(const pocket& wallet, handset& phone) {
  // The source halves come first and unconditionally, so the player can still change the store
  // when its balance is unknown.
  wallet.sources(phone, 70.0f);
  // A negative balance means that none is known. Zero is a real balance and lets the page draw its
  // body.
  if (wallet.balance() >= 0) {
    phone.label(vec2(15.0f, 150.0f), 292.0f, coins(wallet.balance()), 22.0f, handset::MINT);
    return true;
  }
  // Hidden while a request is pending, so the row cannot start a second one; the foot line shows
  // the busy text meanwhile.
  if (!wallet.waiting()) phone.row(170.0f, "Обновить", "privrefresh");
  return false;
}

// The two stores have different bodies here: the profile shows its pay rates and counters, the
// device store its achievements. The foot is drawn even when balance_head returned false, since it
// explains why the body is absent.
void pocket::account_page(handset& phone) const {
  if (balance_head(*this, phone)) {
    if (on_profile()) {
      phone.label(vec2(15.0f, 196.0f), 292.0f, "За рулём 150  ·  Пешком 90", 15.0f);
      phone.label(vec2(15.0f, 222.0f), 292.0f, "Третье задание за день  +300", 15.0f);
      std::string counts = "Сегодня ";
      counts += std::to_string(profile.daily);
      counts += "   ·   Всего ";
      counts += std::to_string(profile.jobs);
      phone.label(vec2(15.0f, 248.0f), 292.0f, counts, 15.0f, handset::MUTED);
      // Without a game the party counts as not ready, and the row leads to page 8 instead of the
      // jobs page.
      const bool ready = phone.game != nullptr && phone.game->party.ready;
      if (ready) {
        phone.row(270.0f, "К заданиям", "page5");
      } else {
        phone.row(270.0f, "Войти через «Друзья»", "page8");
      }
      phone.half(0, 332.0f, "Обновить", priv("refresh"));
      phone.half(1, 332.0f, "Гараж", "page15");
    } else {
      std::string today = "Сегодня  ";
      // The counter stops at the bonus threshold: after five jobs in a day it still reads "3 / 3".
      today += std::to_string(std::min<int64_t>(daily, 3));
      today += " / 3   •   Бонус 300";
      phone.label(vec2(15.0f, 190.0f), 292.0f, today, 15.0f);
      std::string first = "Первая работа  ·  ";
      first += std::to_string(jobs);
      // The achievement rows have an empty action and serve as display only; the last argument
      // lights the ones already reached.
      phone.row(208.0f, first, "", jobs > 0);
      phone.row(262.0f, "Поездка на концерт", "", tours > 0);
      phone.row(316.0f, "Свой дом", "", owned[0]);
      // Needs all three cars, which are items 4 to 6 of the catalogue, the same ones cars_page
      // sells.
      phone.row(370.0f, "Коллекционер", "", owned[4] && owned[5] && owned[6]);
    }
  }
  foot(phone, FOOT_Y, "Загрузка…", "Отдельный счёт · На всех устройствах",
       "Покупки доступны на этом устройстве");
}

// A pending purchase question (`ask` not negative) takes the place of the list, so no second item
// can be chosen until it is answered.
void pocket::cars_page(handset& phone) const {
  if (balance_head(*this, phone)) {
    if (ask >= 0) {
      question(phone, 167.0f);
    } else {
      for (int n = 0; n < 3; ++n) {
        // The shared catalogue NAMES and PRICES keeps the home items at 0 to 3 and the cars from 4
        // on, so car n = 2 is item 6.
        const auto g = static_cast<size_t>(4 + n);
        collection_cars::entry(phone, n, NAMES[g], static_cast<int>(PRICES[g]), has(g), !waiting());
      }
    }
  }
  foot(phone, FOOT_Y, "Загрузка…", "Отдельный счёт · На всех устройствах",
       "Покупки доступны на этом устройстве");
}

void pocket::home_page(handset& phone) const {
  if (balance_head(*this, phone)) {
    if (ask >= 0) {
      question(phone, 167.0f);
    } else {
      // Item 0 is the loft itself. The three decor items appear only once it is owned, which gives
      // rows at 170, 226, 282 and 338.
      const size_t rows = has(0) ? 4 : 1;
      for (size_t g = 0; g < rows; ++g) {
        std::string caption(NAMES[g]);
        caption += "  ·  ";
        bool lit = false;
        if (!has(g)) {
          caption += std::to_string(PRICES[g]);
        } else if (g == 0) {
          caption += "Войти";
          lit = true;
        } else {
          // Decor item g uses bit g - 1 of the mask, because item 0 is the loft and has no bit. A
          // mask of 5 lights items 1 and 3.
          lit = (decor_mask() & (1 << (g - 1))) != 0;
          caption += lit ? "Убрать" : "Поставить";
        }
        // The key is "item" plus the number whether the row buys, enters or toggles; only the
        // caption tells them apart here. While a request is pending the key is empty.
        phone.row(170.0f + 56.0f * static_cast<float>(g), caption,
                  waiting() ? std::string() : priv("item" + std::to_string(g)), lit);
      }
    }
  }
  foot(phone, FOOT_Y, "Загрузка…", "Отдельный счёт · На всех устройствах",
       "Покупки доступны на этом устройстве");
}

// Requires `ask` to be a valid item number: it is cast to an unsigned index with no check here,
// and both callers test for a negative value first.
void pocket::question(handset& phone, float y) const {
  const auto g = static_cast<size_t>(ask);
  // Cars add a preview above the text, which pushes the rest down by 79: called with 167, the
  // title lands at 270 and the buttons at 316.
  if (g >= 4) {
    collection_cars::preview(phone, ask - 4);
    y += 79.0f;
  }
  std::string title = "Купить «";
  title += NAMES[g];
  title += "»?";
  phone.label(vec2(15.0f, y + 24.0f), 292.0f, title, 18.0f);
  // With a balance of 500 and a price of 800, `left` is -300 and the line reads "Не хватает 300
  // монет". A remainder of exactly 0 still counts as covered.
  const int64_t left = balance() - PRICES[g];
  const bool covered = left >= 0;
  std::string rest = covered ? "Останется " : "Не хватает ";
  rest += coins(covered ? left : -left);
  phone.label(vec2(15.0f, y + 52.0f), 292.0f, rest, 14.0f, handset::MUTED);
  phone.half(0, y + 70.0f, "Отмена", priv("cancel"));
  if (covered) {
    std::string buy = "Купить · ";
    buy += std::to_string(PRICES[g]);
    phone.half(1, y + 70.0f, buy, priv("buy"), true);
  } else {
    // On the profile this goes through the account page, which itself picks between the jobs and
    // the sign-in row; on the device store it opens the jobs page directly.
    phone.half(1, y + 70.0f, "К заданиям", on_profile() ? "page14" : "page5", true);
  }
}

void pocket::design_page(handset& phone) const {
  // An unknown balance is treated like a missing loft, since ownership cannot be relied on without
  // the store's data. The method returns before the foot and the pickers.
  if (balance() < 0 || !has(0)) {
    phone.row(74.0f, "К квартире", "page16");
    phone.label(vec2(15.0f, 160.0f), 292.0f, "Нужен собственный лофт", 15.0f, handset::MUTED);
    return;
  }
  // One number holds both choices as layout * 3 + scheme. Design 7 is layout 2 with scheme 1.
  const int current = loft_design();
  const int layout = current / 3, scheme = current % 3;
  phone.label(vec2(19.0f, 94.0f), 284.0f, "Стены и текстиль", 15.0f, "ffffff", false);
  for (int s = 0; s < 3; ++s) {
    const Rect2 tile(19.0f + 96.0f * static_cast<float>(s), 108.0f, 92.0f, 65.0f);
    const bool chosen = s == scheme;
    // Tiles are not phone rows, so their touch area is registered by hand. The chosen tile gets
    // none, and pressing it asks for nothing.
    if (!chosen) phone.hits[priv("design" + std::to_string(layout * 3 + s))] = tile;
    phone.plate(tile, SCHEME_COLOURS[static_cast<size_t>(s)], 12.0f,
                chosen ? handset::MINT : std::string_view());
    phone.label(vec2(tile.position.x, 160.0f), 92.0f, SCHEMES[static_cast<size_t>(s)], 13.0f);
  }
  for (int l = 0; l < 3; ++l) {
    // Each picker keeps the other half of the number: with scheme 1 active, the third layout row
    // sends "design7".
    phone.row(188.0f + 54.0f * static_cast<float>(l), LAYOUTS[static_cast<size_t>(l)],
              priv("design" + std::to_string(l * 3 + scheme)), l == layout);
  }
  foot(phone, 368.0f, "Сохранение…", "Гости увидят этот интерьер", "Для гостей обнови копию в сети");
  phone.half(0, 384.0f, "Войти", priv("item0"), true);
  if (on_profile()) {
    phone.half(1, 384.0f, "К квартире", "page16");
  } else {
    phone.half(1, 384.0f, "Синхронизация", "page18");
  }
}

void pocket::music_page(handset& phone) const {
  phone.half(0, 70.0f, "Моя музыка", priv("library"), library);
  phone.half(1, 70.0f, "Очередь", priv("queue"), !library);
  // Rows are 51 apart from 124, so five fit; a sixth would start at 379 and run into the note line
  // at 396.
  for (size_t i = 0; i < songs.size(); ++i) {
    // Without a canvas the measured width is 0, which makes `fit` return the title uncut.
    const engine::Canvas* pen = phone.pen;
    const std::string title = fit(
        songs[i], [pen](std::string_view t) { return pen != nullptr ? pen->text_width(t, 16.0f) : 0.0f; });
    phone.row(124.0f + 51.0f * static_cast<float>(i), title, priv("track" + std::to_string(i)));
  }
  if (loading || !note.empty()) {
    phone.label(vec2(15.0f, 396.0f), 292.0f, loading ? std::string_view("Загрузка…") : std::string_view(note),
                13.0f, handset::MUTED);
  }
  // At either end of the list the button stays in place with an empty action.
  phone.half(0, 405.0f, "Назад", offset > 0 ? priv("prev") : std::string());
  phone.half(1, 405.0f, "Дальше", more ? priv("next") : std::string());
}

std::string pocket::fit(std::string_view title, const std::function<float(std::string_view)>& width) {
  std::string out(title);
  // A title that fits is returned as it is. Otherwise whole characters, not bytes, are dropped
  // from the end, so a Cyrillic letter is never split. TITLE_WIDTH limits the text before the
  // ellipsis is added, and the test for empty text ends the loop when even one character is too
  // wide.
  if (width(out) <= TITLE_WIDTH) return out;
  while (!out.empty() && width(out) > TITLE_WIDTH) out = engine::utf8_cut(out, engine::utf8_length(out) - 1);
  out += "…";
  return out;
}

// Reads `funds` and `jobs` directly rather than balance(), because this page shows the device
// store whichever store is active.
void pocket::sync_page(handset& phone) const {
  phone.label(vec2(19.0f, 94.0f), 284.0f, "На устройстве", 17.0f, handset::MINT, false);
  if (funds >= 0)
    phone.label(vec2(19.0f, 122.0f), 284.0f, coins_and_jobs(funds, jobs), 15.0f, "ffffff", false);
  phone.label(vec2(19.0f, 162.0f), 284.0f, "Копия с устройства", 17.0f, handset::MINT, false);
  if (preview) {
    // A preview with revision 0 is an answer saying that no copy exists yet, so only saving is
    // offered; no preview at all means the answer is not there.
    const bool exists = preview->revision > 0;
    phone.label(vec2(19.0f, 190.0f), 284.0f,
                exists ? coins_and_jobs(preview->balance, preview->jobs) : std::string("Копий пока нет"),
                15.0f, "ffffff", false);
    // `confirm` holds the direction waiting for a yes, and any value but "upload" is worded as a
    // download. The two direction rows disappear while it is set, and only "replace" goes on with
    // the overwrite.
    if (!confirm.empty()) {
      std::string ask_text = "Записать прогресс ";
      ask_text += confirm == "upload" ? "в аккаунте" : "на устройстве";
      ask_text += "?";
      phone.label(vec2(15.0f, 228.0f), 292.0f, ask_text, 15.0f);
      phone.label(vec2(15.0f, 252.0f), 292.0f, "Монеты и покупки будут заменены", 13.0f, handset::MUTED);
      phone.half(0, 268.0f, "Отмена", priv("cancel"));
      phone.half(1, 268.0f, "Записать", priv("replace"), true);
    } else {
      phone.row(214.0f, "Сохранить в аккаунте", priv("upload"), true);
      if (exists) phone.row(270.0f, "Загрузить на устройство", priv("download"));
    }
  } else if (!loading) {
    // Offered only when there is neither a preview nor a request under way.
    phone.row(214.0f, "Обновить данные", priv("refresh"));
  }
  phone.label(vec2(15.0f, FOOT_Y), 292.0f, loading ? std::string_view("Загрузка…") : std::string_view(note),
              13.0f, handset::MUTED);
}

}  // namespace city
