#!/usr/bin/env python3
"""Seeded generator of realistic language (string) files for the benchmarks.

For each size it writes, into the output directory:
  lang-<size>.utf16le.ini   UTF-16LE with a byte order mark
  lang-<size>.utf8.ini      UTF-8 with a byte order mark
  lang-<size>.ascii.ini     ASCII, no mark: the same sections and keys, values transliterated
  lang-<size>.po            the UTF-8 content as gettext catalogue (msgctxt = section,
                            msgid = key, msgstr = value)
  lang-<size>.json          what was generated: counts, byte sizes, seed

Sections name UI areas ([Dialog.Open], [Menu.Edit.Recent], [Errors.Network]); keys carry their
section as prefix (Dialog.Open.Title); values are 5 to 200 characters, most of them short labels,
a third of them non-ASCII (accented Latin, CJK, or both mixed into ASCII), some holding the
two-character sequence \\n. Lines end with CR LF. Output is the same for the same seed.
"""

import argparse
import json
import os
import random
import sys
import unicodedata

GENERATOR_VERSION = 1

# Target size of the UTF-16LE form, in bytes.
SIZES = {"small": 50_000, "medium": 5_000_000, "large": 100_000_000}

AREAS = [
    "Dialog", "Menu", "Errors", "Toolbar", "Settings", "Status", "Tooltip", "Wizard", "Help",
    "Notification", "Editor", "Print", "Account", "Sync", "Search", "Update", "Installer",
    "Player", "Mail", "Calendar", "Contacts", "Browser", "Downloads", "Security", "Backup",
]
TOPICS = [
    "Open", "Save", "SaveAs", "Edit", "View", "File", "Network", "Proxy", "Font", "Color",
    "Theme", "Language", "Keyboard", "Mouse", "Display", "Sound", "Privacy", "Permissions",
    "Login", "Logout", "Register", "Password", "Profile", "Export", "Import", "Share", "Upload",
    "Download", "Archive", "Compress", "Extract", "Find", "Replace", "GoTo", "Bookmarks",
    "History", "Recent", "Favorites", "Tabs", "Windows", "Layout", "Zoom", "Rotate", "Crop",
    "Resize", "Filter", "Sort", "Group", "Columns", "Rows", "Cells", "Charts", "Tables",
    "Images", "Video", "Audio", "Subtitles", "Playlist", "Library", "Albums", "Artists",
    "Inbox", "Outbox", "Drafts", "Spam", "Trash", "Folders", "Rules", "Signatures",
    "Attachments", "Reminders", "Events", "Tasks", "Notes", "Tags", "Labels", "Accounts",
    "Devices", "Printers", "Scanner", "Camera", "Microphone", "Bluetooth", "Wifi", "Vpn",
    "Firewall", "Certificates", "Encryption", "Updates", "Licenses", "About", "Feedback",
    "Diagnostics", "Logs", "Cache", "Storage", "Quota", "Performance", "Battery", "Power",
    "Startup", "Shutdown", "Restore", "Snapshot", "Schedule", "Timezone", "Region", "Currency",
    "Units", "Spelling", "Grammar", "Dictionary", "Translation", "Accessibility", "Contrast",
    "Narrator", "Magnifier", "Shortcuts", "Macros", "Plugins", "Extensions", "Scripts",
    "Console", "Debugger", "Breakpoints", "Terminal", "Git", "Merge", "Conflicts", "Diff",
]
SUBTOPICS = [
    "General", "Advanced", "Details", "Summary", "Confirm", "Options", "Progress", "Result",
    "Preview", "Properties", "Basic", "Expert", "Defaults", "Custom", "Local", "Remote",
    "Online", "Offline", "Pending", "Failed", "Complete", "Errors", "Warnings", "Info",
    "Page", "Step", "Tab", "Panel", "Sidebar", "Header", "Footer", "Context", "Popup",
]
LEAVES = [
    "Title", "Prompt", "Label", "Hint", "Message", "Description", "Tooltip", "Ok", "Cancel",
    "Apply", "Close", "Help", "Caption", "Header", "Footer", "Text", "Status", "Warning",
    "Error", "Confirm", "Button", "Item", "Column", "Option", "Choice", "Placeholder", "Empty",
    "Loading", "Retry", "Details", "Summary", "Next", "Back", "Finish", "Yes", "No", "Name",
    "Value", "Unit", "Format", "Example", "Note", "Question", "Answer", "Link", "Action",
]

ASCII_WORDS = (
    "the file could not be opened saved found deleted copied moved because it is in use by "
    "another program please try again later check your network connection and settings "
    "select a folder to continue are you sure you want to close without saving changes "
    "this action cannot be undone the server did not respond in time unknown error occurred "
    "open save print export import cancel apply close help new recent remove add edit view "
    "options preferences account password user name email address download upload update "
    "install restart now later never always ask me each time show hide more less details "
    "warning error information question done failed completed pending items selected of "
    "page size width height color font style bold italic underline left right center top "
    "bottom size free space required available disk full access denied permission read only"
).split()
ASCII_TOKENS = ["%s", "%d", "{0}", "{1}", "&Open", "&Save", "E&xit", "(%d)", "...", "100%"]

LATIN_WORDS = (
    "fichier ouvrir enregistrer échec réseau paramètres préférences impossible de trouver le "
    "dossier sélectionné déjà utilisé où à été créé supprimé modifié réessayer plus tard "
    "connexion délai dépassé mot de passe incorrect naïve café résumé crème brûlée "
    "Datei öffnen speichern schließen Größe Übersicht Einstellungen Verzeichnis ändern "
    "fehlgeschlagen bitte später erneut versuchen Zugriff verweigert Straße für über "
    "archivo abrir guardar configuración añadir también conexión señal contraseña "
    "no se pudo encontrar el archivo año niño acción opción búsqueda "
    "plik otwórz zapisz żółć Łódź ustawienia połączenie błąd spróbuj ponownie "
    "Ångström fil öppna spara inställningar ändra misslyckades åtkomst nekad "
    "arquivo não foi possível configurações conexão ação opção"
).split()

CJK_WORDS = (
    "文件 打开 保存 另存为 设置 网络 错误 无法 连接 服务器 请稍后再试 已取消 完成 "
    "下载 上传 更新 安装 重新启动 密码 用户名 确认 删除 复制 移动 帮助 关于 "
    "ファイル 開く 保存 設定 ネットワーク エラー 接続できません もう一度お試しください "
    "キャンセル 完了 ダウンロード 更新 パスワード 削除 ヘルプ 表示 編集 検索 "
    "파일 열기 저장 설정 네트워크 오류 연결할 수 없습니다 다시 시도하십시오 취소 완료 "
    "檔案 開啟 儲存 設定 網路 錯誤 無法連線 請稍後再試"
).split()
CJK_PUNCT = ["。", "、", "：", "！", "？", "（%s）", "「", "」", " "]

VALUE_MIN, VALUE_MAX = 5, 200
# Shares of the kinds of value; some Latin and mixed values happen to come out ASCII.
ASCII_SHARE, LATIN_SHARE, CJK_SHARE = 0.62, 0.07, 0.21


def value_length(rng):
    """Mostly short labels, some sentences, a few long messages."""
    r = rng.random()
    if r < 0.74:
        return rng.randint(VALUE_MIN, 18)
    if r < 0.96:
        return rng.randint(19, 50)
    return rng.randint(51, VALUE_MAX)


def fill(rng, length, pick, sep):
    """Words from pick() joined by sep() until length characters, cut to length."""
    parts = []
    total = 0
    while total < length:
        word = pick()
        if parts:
            s = sep()
            parts.append(s)
            total += len(s)
        parts.append(word)
        total += len(word)
        # Longer texts read as several sentences, some split by the two characters \n.
        if total > 30 and rng.random() < 0.04:
            parts.append("\\n" if rng.random() < 0.5 else ". ")
            total += 2
    return "".join(parts)[:length]


def make_value(rng):
    length = value_length(rng)
    kind = rng.random()
    space = lambda: " "
    if kind < ASCII_SHARE:
        def pick():
            return rng.choice(ASCII_TOKENS) if rng.random() < 0.05 else rng.choice(ASCII_WORDS)
        text = fill(rng, length, pick, space)
    elif kind < ASCII_SHARE + LATIN_SHARE:
        def pick():
            return rng.choice(LATIN_WORDS) if rng.random() < 0.7 else rng.choice(ASCII_WORDS)
        text = fill(rng, length, pick, space)
    elif kind < ASCII_SHARE + LATIN_SHARE + CJK_SHARE:
        text = fill(rng, length, lambda: rng.choice(CJK_WORDS),
                    lambda: rng.choice(CJK_PUNCT) if rng.random() < 0.3 else "")
    else:
        def pick():
            r = rng.random()
            if r < 0.5:
                return rng.choice(ASCII_WORDS)
            return rng.choice(CJK_WORDS) if r < 0.8 else rng.choice(LATIN_WORDS)
        text = fill(rng, length, pick, space)
    # Every tool trims values; keep both ends free of blanks and of a lone backslash.
    if text[0] == " ":
        text = "x" + text[1:]
    if text[-1] in " \\":
        text = text[:-1] + "."
    return text


def to_ascii(text):
    """The same number of characters, each non-ASCII one replaced by an ASCII letter."""
    if text.isascii():
        return text
    out = []
    for c in text:
        if ord(c) < 128:
            out.append(c)
            continue
        base = unicodedata.normalize("NFKD", c)[0]
        if ord(base) < 128 and base.isalpha():
            out.append(base)
        elif c == "Ł":
            out.append("L")
        elif c == "ł":
            out.append("l")
        elif c == "ß":
            out.append("s")
        else:
            out.append(chr(ord("a") + ord(c) % 26))
    return "".join(out)


def section_names(rng):
    """An endless stream of distinct section names."""
    seen = set()
    while True:
        name = rng.choice(AREAS) + "." + rng.choice(TOPICS)
        r = rng.random()
        if r < 0.74:
            name += "." + rng.choice(SUBTOPICS)
            if rng.random() < 0.5:
                name += str(rng.randint(1, 40))
        if name not in seen:
            seen.add(name)
            yield name


def section_keys(rng, section):
    count = rng.randint(1, 98)
    used = {}
    keys = []
    for _ in range(count):
        leaf = rng.choice(LEAVES)
        n = used.get(leaf, 0)
        used[leaf] = n + 1
        keys.append(f"{section}.{leaf}" if n == 0 else f"{section}.{leaf}{n + 1}")
    return keys


def po_quote(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


PO_HEADER = (
    'msgid ""\nmsgstr ""\n'
    '"Project-Id-Version: inic-bench\\n"\n'
    '"Language: mul\\n"\n'
    '"MIME-Version: 1.0\\n"\n'
    '"Content-Type: text/plain; charset=UTF-8\\n"\n'
    '"Content-Transfer-Encoding: 8bit\\n"\n\n'
)


def generate(size_name, target, seed, out_dir):
    rng = random.Random(f"inic-bench:{seed}:{size_name}")
    base = os.path.join(out_dir, f"lang-{size_name}")
    paths = {
        "utf16le": base + ".utf16le.ini",
        "utf8": base + ".utf8.ini",
        "ascii": base + ".ascii.ini",
        "po": base + ".po",
    }
    tmp = {k: p + ".tmp" for k, p in paths.items()}
    files = {k: open(p, "wb") for k, p in tmp.items()}
    try:
        files["utf16le"].write(b"\xff\xfe")
        files["utf8"].write(b"\xef\xbb\xbf")
        files["po"].write(PO_HEADER.encode("utf-8"))
        units = 1  # the mark
        sections = keys = non_ascii = 0
        names = section_names(rng)
        while units * 2 < target:
            section = next(names)
            text = ["[", section, "]\r\n"]
            ascii_text = list(text)
            po = []
            for key in section_keys(rng, section):
                value = make_value(rng)
                sep = " = " if rng.random() < 0.2 else "="
                text += [key, sep, value, "\r\n"]
                ascii_value = to_ascii(value)
                ascii_text += [key, sep, ascii_value, "\r\n"]
                po.append(f"msgctxt {po_quote(section)}\nmsgid {po_quote(key)}\n"
                          f"msgstr {po_quote(value)}\n\n")
                keys += 1
                non_ascii += not value.isascii()
            text.append("\r\n")
            ascii_text.append("\r\n")
            chunk = "".join(text)
            units += len(chunk)
            sections += 1
            files["utf16le"].write(chunk.encode("utf-16-le"))
            files["utf8"].write(chunk.encode("utf-8"))
            files["ascii"].write("".join(ascii_text).encode("ascii"))
            files["po"].write("".join(po).encode("utf-8"))
    finally:
        for f in files.values():
            f.close()
    for k in paths:
        os.replace(tmp[k], paths[k])
    return {
        "generator_version": GENERATOR_VERSION,
        "seed": seed,
        "size": size_name,
        "target_bytes": target,
        "sections": sections,
        "keys": keys,
        "non_ascii_values": non_ascii,
        "files": {k: {"path": os.path.basename(p), "bytes": os.path.getsize(p)}
                  for k, p in paths.items()},
    }


def up_to_date(manifest_path, seed, out_dir):
    try:
        with open(manifest_path) as f:
            m = json.load(f)
    except (OSError, ValueError):
        return False
    if m.get("generator_version") != GENERATOR_VERSION or m.get("seed") != seed:
        return False
    for info in m["files"].values():
        p = os.path.join(out_dir, info["path"])
        if not os.path.exists(p) or os.path.getsize(p) != info["bytes"]:
            return False
    return True


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--seed", type=int, default=7)
    ap.add_argument("--out", default=os.path.join(here, "data"))
    ap.add_argument("--sizes", default=",".join(SIZES),
                    help="comma-separated subset of " + ", ".join(SIZES))
    ap.add_argument("--force", action="store_true", help="regenerate files that are up to date")
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for size_name in args.sizes.split(","):
        if size_name not in SIZES:
            sys.exit(f"unknown size {size_name!r}; choose from {', '.join(SIZES)}")
        manifest = os.path.join(args.out, f"lang-{size_name}.json")
        if not args.force and up_to_date(manifest, args.seed, args.out):
            print(f"{size_name}: up to date")
            continue
        m = generate(size_name, SIZES[size_name], args.seed, args.out)
        with open(manifest, "w") as f:
            json.dump(m, f, indent=2)
            f.write("\n")
        sizes = ", ".join(f"{k} {v['bytes']:,} B" for k, v in m["files"].items())
        print(f"{size_name}: {m['sections']:,} sections, {m['keys']:,} keys, "
              f"{m['non_ascii_values']:,} non-ASCII values; {sizes}")


if __name__ == "__main__":
    main()
