# Spellings of one file name for the tests' path keys: NFC, NFD and letter-case forms, each
# written as hex UTF-8 on its own line ("name hex").
import sys
import unicodedata

base = "Café Ünïcode"
forms = {
    "nfc": unicodedata.normalize("NFC", base),
    "nfd": unicodedata.normalize("NFD", base),
    "upper_nfd": unicodedata.normalize("NFD", base.upper()),
    "lower_nfc": unicodedata.normalize("NFC", base.lower()),
}
for name, text in forms.items():
    sys.stdout.write(f"{name} {text.encode('utf-8').hex()}\n")
