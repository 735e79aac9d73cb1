// The schema table read at open time, and the column names of CREATE TABLE texts. The text
// is scanned token by token in a few passes and no token list is kept: a huge definition
// costs only its column names.

#include <unordered_set>

#include "zorva/sqlitefile/database.h"

namespace zorva::sqlitefile {

namespace {

std::unexpected<Error> schema_refuse(std::string_view message) {
    return std::unexpected(Error::malformed(std::string(message)));
}
std::unexpected<Error> schema_unsupported(std::string_view message) {
    return std::unexpected(Error::unsupported(std::string(message)));
}

enum class TokenKind : std::uint8_t { Word, QuotedIdent, StringLit, Punct, End };

// The text is a view into the SQL given to the Lexer, so a token must not outlive that SQL.
struct Token {
    TokenKind kind = TokenKind::End;
    std::string_view text;  // a word as written; a quoted identifier's inside, still escaped
    char close = 0;         // a quoted identifier's closing character

    // Only the token's letters are folded, so the keyword must be passed in upper case. Quoted
    // identifiers never match, which lets a column be called "primary" without being taken for a
    // constraint.
    bool word_is(std::string_view keyword) const {
        if (kind != TokenKind::Word || text.size() != keyword.size()) return false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            char a = text[i];
            if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
            if (a != keyword[i]) return false;
        }
        return true;
    }
    bool punct_is(char c) const { return kind == TokenKind::Punct && text.size() == 1 && text[0] == c; }
    bool is_name() const { return kind == TokenKind::Word || kind == TokenKind::QuotedIdent; }
    std::string name() const {
        if (kind != TokenKind::QuotedIdent) return std::string(text);
        std::string out;
        out.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            out.push_back(text[i]);
            // For a""b the first quote is copied and the second skipped, which gives a"b.
            if (text[i] == close) ++i;  // a doubled closing character stands for one
        }
        return out;
    }
};

bool is_separator(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

bool ends_word(char c) {
    return is_separator(c) || c == '"' || c == '\'' || c == '(' || c == ')' || c == ',' || c == '.' || c == ';' ||
           c == '[' || c == '`';
}

class Lexer {
public:
    explicit Lexer(std::string_view sql, std::size_t from = 0) : sql_(sql), pos_(from) {}
    std::size_t position() const { return pos_; }

    // Gives the next token, looping past whitespace and comments. At the end of the text it
    // returns an End token, however often it is called; the only errors are a block comment,
    // identifier or string left open.
    Result<Token> next() {
        for (;;) {
            while (pos_ < sql_.size() && is_separator(sql_[pos_])) ++pos_;
            if (pos_ >= sql_.size()) return Token{};
            const char c = sql_[pos_];
            if (c == '-' && pos_ + 1 < sql_.size() && sql_[pos_ + 1] == '-') {
                const std::size_t end = sql_.find('\n', pos_ + 2);
                // A line comment may run to the end of the text without a newline, unlike a block
                // comment, which must be closed.
                pos_ = end == std::string_view::npos ? sql_.size() : end + 1;
                continue;
            }
            if (c == '/' && pos_ + 1 < sql_.size() && sql_[pos_ + 1] == '*') {
                const std::size_t end = sql_.find("*/", pos_ + 2);
                if (end == std::string_view::npos) return schema_refuse("unterminated SQL comment");
                pos_ = end + 2;
                continue;
            }
            if (c == '"' || c == '[' || c == '`') {
                const char close = c == '[' ? ']' : c;
                auto inside = quoted(close);
                if (!inside) return schema_refuse("unterminated quoted SQL identifier");
                return Token{TokenKind::QuotedIdent, *inside, close};
            }
            if (c == '\'') {
                auto inside = quoted('\'');
                if (!inside) return schema_refuse("unterminated SQL string");
                return Token{TokenKind::StringLit, *inside, '\''};
            }
            if (c == '(' || c == ')' || c == ',' || c == '.' || c == ';')
                return Token{TokenKind::Punct, sql_.substr(pos_++, 1), 0};
            // Every character that ends_word accepts has been handled above, so a word takes at
            // least one character and the scan always advances.
            const std::size_t start = pos_;
            while (pos_ < sql_.size() && !ends_word(sql_[pos_])) ++pos_;
            return Token{TokenKind::Word, sql_.substr(start, pos_ - start), 0};
        }
    }

private:
    // The text after the opening quote at pos_ up to its closing one (doubled ones inside).
    std::optional<std::string_view> quoted(char close) {
        const std::size_t start = pos_ + 1;
        for (std::size_t i = start; i < sql_.size(); ++i) {
            if (sql_[i] != close) continue;
            // A doubled closing character is passed over as a pair: 'it''s' ends at its last quote
            // and yields it''s, which Token::name() reduces for identifiers.
            if (i + 1 < sql_.size() && sql_[i + 1] == close) {
                ++i;
                continue;
            }
            pos_ = i + 1;
            return sql_.substr(start, i - start);
        }
        return std::nullopt;
    }

    std::string_view sql_;
    std::size_t pos_;
};

// The first token alone tells a table constraint from a column definition.
bool is_table_constraint(const Token& t) {
    return t.word_is("CHECK") || t.word_is("UNIQUE") || t.word_is("PRIMARY") || t.word_is("FOREIGN") ||
           t.word_is("CONSTRAINT");
}

// INTEGER is the whole type only if the next token starts a column constraint: INTEGER NOT NULL
// passes, INTEGER UNSIGNED and INTEGER(10) do not.
bool ends_integer_type(const Token& t) {
    for (const char* w : {"CONSTRAINT", "PRIMARY", "NOT", "NULL", "UNIQUE", "CHECK", "DEFAULT", "COLLATE",
                          "REFERENCES", "GENERATED"})
        if (t.word_is(w)) return true;
    return false;
}

// Folds ASCII letters only, whatever the locale; other bytes stay as they are.
std::string schema_lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// A column definition, seen one token at a time: whether its type is exactly INTEGER and
// whether it aliases the rowid.
struct ColumnScan {
    std::size_t index = 0;  // tokens seen
    int depth = 0;
    bool integer_type = false;
    bool type_decided = false;
    int key_stage = 0;  // 1 after PRIMARY, 2 after PRIMARY KEY
    bool alias = false;

    // Token 0 is the name, 1 the type, and 2 shows whether the type goes on. With id INTEGER
    // PRIMARY KEY, INTEGER sets integer_type, PRIMARY confirms it and moves key_stage to 1, and
    // KEY moves it to 2.
    void feed(const Token& t) {
        const std::size_t k = index++;
        if (k == 1) {
            integer_type = t.word_is("INTEGER");
            if (!integer_type) type_decided = true;
            return;
        }
        // A definition with no third token never gets here and keeps the answer from the second.
        if (k == 2 && !type_decided) {
            integer_type = ends_integer_type(t);
            type_decided = true;
        }
        if (k < 2 || !integer_type) return;
        // The token after PRIMARY KEY settles the alias: DESC or an opening parenthesis denies it,
        // anything else, such as ASC or AUTOINCREMENT, grants it.
        if (key_stage == 2) {
            if (!t.word_is("DESC") && !t.punct_is('(')) alias = true;
            key_stage = 0;
        }
        // Words inside parentheses, as in a CHECK expression, must not count towards PRIMARY KEY.
        if (depth == 0) {
            if (key_stage == 1) key_stage = t.word_is("KEY") ? 2 : 0;
            else if (t.word_is("PRIMARY")) key_stage = 1;
        } else {
            key_stage = 0;
        }
        if (t.punct_is('(')) ++depth;
        if (t.punct_is(')')) --depth;
    }
    bool exact_integer() const { return integer_type; }
    // A key_stage still at 2 means the definition ended right after PRIMARY KEY, so no later token
    // could set alias.
    bool integer_primary_key_alias() const { return integer_type && (alias || key_stage == 2); }
};

// A table constraint's PRIMARY KEY (name [ASC|DESC]), at its first PRIMARY only.
struct PrimaryScan {
    int stage = 0;  // 0 looking for PRIMARY, 1..5 inside the shape, 6 found, -1 no column
    std::string column;

    void feed(const Token& t) {
        switch (stage) {
            case 0: if (t.word_is("PRIMARY")) stage = 1; break;
            case 1: stage = t.word_is("KEY") ? 2 : -1; break;
            case 2: stage = t.punct_is('(') ? 3 : -1; break;
            case 3:
                if (t.is_name()) {
                    column = t.name();
                    stage = 4;
                } else {
                    stage = -1;
                }
                break;
            // A comma here means a key of several columns, which cannot alias the rowid, so (a, b)
            // ends at -1.
            case 4: stage = t.punct_is(')') ? 6 : (t.word_is("ASC") || t.word_is("DESC")) ? 5 : -1; break;
            case 5: stage = t.punct_is(')') ? 6 : -1; break;
            // Stages 6 and -1 are final: tokens after a match do not undo it, and a failed shape
            // does not start again.
            default: break;
        }
    }
    std::optional<std::string> result() const { return stage == 6 ? std::optional(column) : std::nullopt; }
};

}  // namespace

// Collects the column names in order and finds the column, if there is one, that stands for the
// rowid. A column's own PRIMARY KEY is preferred to one in a table constraint.
Result<TableDefinition> parse_create_table(std::string_view sql, std::uint32_t max_columns) {
    // Pass 1: every token must scan.
    for (Lexer lex(sql);;) {
        auto t = lex.next();
        if (!t) return std::unexpected(t.error());
        if (t->kind == TokenKind::End) break;
    }
    // Pass 2: the head, the bounds of the column list and what follows it.
    Lexer lex(sql);
    // Pass 1 has scanned the same text to its end, so from here on next() cannot return an error
    // and is dereferenced unchecked.
    Token first = *lex.next();
    if (first.kind == TokenKind::End || !first.word_is("CREATE")) return schema_refuse("malformed CREATE TABLE SQL");
    Token keyword = *lex.next();
    if (keyword.word_is("TEMP") || keyword.word_is("TEMPORARY")) keyword = *lex.next();
    if (keyword.kind == TokenKind::End) return schema_refuse("malformed CREATE TABLE SQL");
    if (keyword.word_is("VIRTUAL")) return schema_unsupported("virtual tables are unsupported");
    if (!keyword.word_is("TABLE")) return schema_refuse("malformed CREATE TABLE SQL");
    // Skips the table's name and words such as IF NOT EXISTS. CREATE TABLE t AS SELECT 1 has no
    // parenthesis and is refused here.
    for (Token t = *lex.next();; t = *lex.next()) {
        if (t.kind == TokenKind::End) return schema_refuse("CREATE TABLE has no column list");
        if (t.punct_is('(')) break;
    }
    // This is just past the opening parenthesis, a token boundary from which pass 3 can start a
    // new lexer.
    const std::size_t list_start = lex.position();
    // Finding the matching parenthesis here is what lets pass 3 loop without testing for End.
    for (int depth = 1; depth > 0;) {
        const Token t = *lex.next();
        if (t.kind == TokenKind::End) return schema_refuse("unterminated CREATE TABLE column list");
        if (t.punct_is('(')) ++depth;
        if (t.punct_is(')')) --depth;
    }
    // previous starts as an End token, so the first comparison cannot match. The whole tail is
    // searched, which also finds the pair in STRICT, WITHOUT ROWID.
    for (Token t = *lex.next(), previous; t.kind != TokenKind::End; previous = t, t = *lex.next())
        if (previous.word_is("WITHOUT") && t.word_is("ROWID")) return schema_unsupported("WITHOUT ROWID tables are unsupported");

    // Pass 3: the definitions, split at commas outside nested parentheses.
    TableDefinition def;
    std::unordered_set<std::string> names;
    std::unordered_set<std::string> integer_columns;
    std::optional<std::string> table_primary;
    Lexer list(sql, list_start);
    for (bool list_open = true; list_open;) {
        Token head = *list.next();
        // Catches an empty list as well as a leading, doubled or trailing comma.
        if (head.punct_is(',') || head.punct_is(')')) return schema_refuse("empty CREATE TABLE column definition");
        const bool constraint = is_table_constraint(head);
        if (!constraint) {
            if (!head.is_name()) return schema_refuse("column name is not an identifier");
            // The limit is tested before the name is stored, so the list never grows beyond
            // max_columns.
            if (def.columns.size() >= max_columns) return std::unexpected(Error::limit("CREATE TABLE has too many columns"));
            std::string name = head.name();
            if (!names.insert(name).second) return schema_refuse("duplicate SQLite column name");
            def.columns.push_back(std::move(name));
        }
        ColumnScan column;
        PrimaryScan primary;
        // Both scans need the head too: ColumnScan counts tokens from the name, and an unnamed
        // PRIMARY KEY constraint begins with its keyword.
        column.feed(head);
        primary.feed(head);
        for (int depth = 0;;) {
            const Token t = *list.next();
            // Only depth 0 ends a definition, so the comma in DECIMAL(10,2) does not split it.
            if (depth == 0 && (t.punct_is(',') || t.punct_is(')'))) {
                list_open = t.punct_is(',');
                break;
            }
            if (t.punct_is('(')) ++depth;
            if (t.punct_is(')')) --depth;
            column.feed(t);
            primary.feed(t);
        }
        if (constraint) {
            // The first constraint that yields a single-column key wins; a CHECK or UNIQUE yields
            // none and leaves the place open.
            if (!table_primary) table_primary = primary.result();
            continue;
        }
        // Constraints have left the loop body by now, so the last column is the one just scanned.
        if (column.exact_integer()) integer_columns.insert(schema_lower(def.columns.back()));
        if (column.integer_primary_key_alias()) def.rowid_alias = static_cast<std::uint32_t>(def.columns.size() - 1);
    }
    if (def.columns.empty()) return schema_refuse("CREATE TABLE has no columns");
    // For (a INTEGER, PRIMARY KEY (A)) both names fold to a, which is among the INTEGER columns,
    // so the alias becomes index 0.
    if (!def.rowid_alias && table_primary) {
        const std::string wanted = schema_lower(*table_primary);
        if (integer_columns.contains(wanted)) {
            for (std::size_t i = 0; i < def.columns.size(); ++i)
                if (schema_lower(def.columns[i]) == wanted) {
                    def.rowid_alias = static_cast<std::uint32_t>(i);
                    break;
                }
        }
    }
    return def;
}

// Reads the schema table, rooted at page 1 with five columns: type, name, table name, root page
// and SQL. A type or name that is not text fails the call, while a table whose definition does not
// parse is passed over, so the others stay readable.
Result<void> Database::parse_schema() {
    auto rows = walk(1, 5, std::nullopt, nullptr);
    if (!rows) return std::unexpected(rows.error());
    std::unordered_set<std::uint32_t> roots;
    for (const Record& row : *rows) {
        const Value type_value = row[0], name_value = row[1], root_value = row[3], sql_value = row[4];
        const auto* type = std::get_if<std::string_view>(&type_value);
        if (!type) return schema_refuse("sqlite_schema row has invalid type");
        const auto* name = std::get_if<std::string_view>(&name_value);
        if (!name) return schema_refuse("sqlite_schema row has invalid name");
        const auto* root = std::get_if<std::int64_t>(&root_value);
        // Indexes, views and triggers are skipped, and so are tables without a root page of their
        // own, such as virtual ones, whose root is 0.
        if (schema_lower(std::string(*type)) != "table" || !root || *root < 1) continue;
        // This bound keeps the cast to 32 bits below from changing the number.
        if (*root >= (std::int64_t{1} << 32)) return schema_refuse("sqlite_schema root page is invalid");
        const auto* sql = std::get_if<std::string_view>(&sql_value);
        if (!sql) continue;
        auto definition = parse_create_table(*sql, limits_.max_columns);
        if (!definition) continue;
        const auto root_page = static_cast<std::uint32_t>(*root);
        // The first table to claim a root page keeps it, and later rows naming that page are
        // dropped. A page is recorded only once its definition has parsed.
        if (definition->columns.size() > limits_.max_columns || !roots.insert(root_page).second) continue;
        if (definition->rowid_alias) rowid_aliases_[root_page] = *definition->rowid_alias;
        // The name is copied because it is a view, while the columns are moved since the
        // definition is not used again.
        tables_.push_back(LiveTable{std::string(*name), std::move(definition->columns), root_page});
    }
    return {};
}

}  // namespace zorva::sqlitefile
