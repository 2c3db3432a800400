# Puts one title into a player's music library in the host's account store (made by a first run
# of `city-host serve`), making his account the way the host makes one: without a secret, with
# both wallets. Arguments: the store's path, the player's name, the title.
import sqlite3
import sys

path, player, title = sys.argv[1:4]
db = sqlite3.connect(path)
with db:
    row = db.execute("SELECT id FROM accounts WHERE name = ?", (player,)).fetchone()
    if row is None:
        account = db.execute("INSERT INTO accounts(name, created) VALUES (?, 0)", (player,)).lastrowid
        db.executemany("INSERT INTO wallets(account, store) VALUES (?, ?)",
                       [(account, "device"), (account, "profile")])
    else:
        account = row[0]
    db.execute("INSERT OR REPLACE INTO songs(account, position, song) VALUES (?, 0, ?)", (account, title))
db.close()
print("seeded", player)
