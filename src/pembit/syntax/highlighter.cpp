#include "pembit/syntax/highlighter.h"

#include "pembit/core/editor.h"

#ifdef PEMBIT_COLOUR
#include <re2/re2.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "pembit/syntax/grammars.h"
#include "pembit/syntax/languages.h"
#include "pembit/syntax/theme.h"
#endif

namespace pembit::syntax {

#ifndef PEMBIT_COLOUR

bool available() { return false; }
struct Highlighter::Impl {};
Highlighter::Highlighter(Limits) {}
Highlighter::~Highlighter() = default;
void Highlighter::notify(Editor&, const EditNotice&) {}
std::optional<Clock::time_point> Highlighter::dueAt(Editor&) { return std::nullopt; }
void Highlighter::due(Editor&) {}
void Highlighter::paint(Editor&, LineIndex, LineIndex, FramePaint&) {}
bool Highlighter::settle(Editor&, std::chrono::milliseconds) { return true; }
std::vector<std::vector<Paint>> paintText(const Lines&, const std::string&, int) { return {}; }
std::chrono::nanoseconds parseTime(const Lines&, const std::string&) { return {}; }

#else

bool available() { return true; }

namespace {

void lineBytes(const Line& l, std::string& out) {
  for (std::size_t i = 0; i < l.size(); ++i) {
    const char32_t c = l[i];
    if (isRawByte(c))
      out.push_back(static_cast<char>(c - 0x10FF00));
    else
      appendUTF8(out, c);
  }
}

int utf8Length(char32_t c) {
  if (isRawByte(c) || c < 0x80) return 1;
  if (c < 0x800) return 2;
  if (c < 0x10000) return 3;
  return 4;
}

// The text as tree-sitter reads it: from a byte on to the end of its line.
struct Reader {
  const Lines* lines;
  std::uint64_t total;
  std::size_t line = SIZE_MAX;
  std::uint64_t start = 0;
  std::string buf;

  static const char* read(void* self, uint32_t byte, TSPoint, uint32_t* got) {
    auto* r = static_cast<Reader*>(self);
    if (byte >= r->total) {
      *got = 0;
      return "";
    }
    const LineAtByte at = lineAtByte(*r->lines, byte);
    if (at.line != r->line) {
      r->line = at.line;
      r->start = at.start;
      r->buf.clear();
      lineBytes((*r->lines)[at.line].text, r->buf);
      r->buf.push_back('\n');
    }
    const std::size_t off = static_cast<std::size_t>(byte - r->start);
    *got = static_cast<uint32_t>(r->buf.size() - off);
    return r->buf.data() + off;
  }
  std::string text(std::uint64_t from, std::uint64_t to) {
    std::string s;
    while (from < to && from < total) {
      uint32_t n = 0;
      const char* p = read(this, static_cast<uint32_t>(from), {}, &n);
      const std::uint64_t take = std::min<std::uint64_t>(n, to - from);
      s.append(p, static_cast<std::size_t>(take));
      from += take;
    }
    return s;
  }
};

struct Predicate {
  enum Kind { eq, match, anyOf } kind;
  bool negated = false;
  std::uint32_t capture = 0;
  std::optional<std::uint32_t> otherCapture;
  std::vector<std::string> words;
  std::shared_ptr<RE2> re;
};

struct Language {
  std::string name;
  const TSLanguage* lang = nullptr;
  TSQuery* query = nullptr;
  std::vector<std::string> captures;
  std::vector<std::vector<Predicate>> predicates;  // by pattern
  ~Language() {
    if (query) ts_query_delete(query);
  }
};

std::vector<std::unique_ptr<Language>> makeLanguages() {
  std::vector<std::unique_ptr<Language>> out;
  for (const pembit_grammar* g = pembit_grammars; g->name; ++g) {
    auto l = std::make_unique<Language>();
    l->name = g->name;
    l->lang = g->language();
    std::uint32_t errAt = 0;
    TSQueryError err = TSQueryErrorNone;
    l->query = ts_query_new(l->lang, g->highlights, static_cast<std::uint32_t>(std::strlen(g->highlights)), &errAt, &err);
    if (!l->query) continue;  // a query this runtime cannot read: the language stays plain
    for (std::uint32_t i = 0; i < ts_query_capture_count(l->query); ++i) {
      std::uint32_t n = 0;
      const char* s = ts_query_capture_name_for_id(l->query, i, &n);
      l->captures.emplace_back(s, n);
    }
    const std::uint32_t patterns = ts_query_pattern_count(l->query);
    l->predicates.resize(patterns);
    for (std::uint32_t p = 0; p < patterns; ++p) {
      std::uint32_t n = 0;
      const TSQueryPredicateStep* steps = ts_query_predicates_for_pattern(l->query, p, &n);
      for (std::uint32_t i = 0; i < n;) {
        std::uint32_t j = i;
        while (j < n && steps[j].type != TSQueryPredicateStepTypeDone) ++j;
        auto str = [&](std::uint32_t k) {
          std::uint32_t len = 0;
          const char* s = ts_query_string_value_for_id(l->query, steps[k].value_id, &len);
          return std::string(s, len);
        };
        if (j - i >= 3 && steps[i].type == TSQueryPredicateStepTypeString &&
            steps[i + 1].type == TSQueryPredicateStepTypeCapture) {
          std::string name = str(i);
          Predicate pr{Predicate::eq};
          pr.negated = name.starts_with("not-");
          if (pr.negated) name.erase(0, 4);
          pr.capture = steps[i + 1].value_id;
          bool known = true;
          if (name == "eq?") {
            pr.kind = Predicate::eq;
            if (steps[i + 2].type == TSQueryPredicateStepTypeCapture)
              pr.otherCapture = steps[i + 2].value_id;
            else
              pr.words.push_back(str(i + 2));
          } else if (name == "match?" || name == "lua-match?") {
            pr.kind = Predicate::match;
            pr.re = std::make_shared<RE2>(str(i + 2), RE2::Quiet);
            known = pr.re->ok();
          } else if (name == "any-of?") {
            pr.kind = Predicate::anyOf;
            for (std::uint32_t k = i + 2; k < j; ++k) pr.words.push_back(str(k));
          } else {
            known = false;
          }
          if (known) l->predicates[p].push_back(std::move(pr));
        }
        i = j + 1;
      }
    }
    out.push_back(std::move(l));
  }
  return out;
}

const Language* languageNamed(std::string_view name) {
  static const std::vector<std::unique_ptr<Language>> all = makeLanguages();
  for (const auto& l : all)
    if (l->name == name) return l.get();
  return nullptr;
}

bool passes(const Language& lang, const TSQueryMatch& m, Reader& reader) {
  auto textOf = [&](std::uint32_t capture) -> std::optional<std::string> {
    for (std::uint16_t k = 0; k < m.capture_count; ++k)
      if (m.captures[k].index == capture)
        return reader.text(ts_node_start_byte(m.captures[k].node), ts_node_end_byte(m.captures[k].node));
    return std::nullopt;
  };
  for (const Predicate& p : lang.predicates[m.pattern_index]) {
    const auto t = textOf(p.capture);
    if (!t) continue;
    bool ok = false;
    switch (p.kind) {
      case Predicate::eq:
        ok = p.otherCapture ? textOf(*p.otherCapture) == t : p.words.front() == *t;
        break;
      case Predicate::match:
        ok = RE2::PartialMatch(*t, *p.re);
        break;
      case Predicate::anyOf:
        ok = std::find(p.words.begin(), p.words.end(), *t) != p.words.end();
        break;
    }
    if (ok == p.negated) return false;
  }
  return true;
}

// The paint of the rows [first, end) of `text` from `tree`.
void queryRows(const Language& lang, const TSTree* tree, const Lines& text, LineIndex first, LineIndex end,
               int colours, std::size_t lineChars, FramePaint& out) {
  out.first = first;
  out.rows.assign(static_cast<std::size_t>(std::max<LineIndex>(0, end - first)), {});
  if (end <= first) return;
  std::vector<Paint> paints;
  for (const std::string& c : lang.captures) paints.push_back(paintOf(c, colours));
  const std::size_t rows = out.rows.size();
  std::vector<std::uint64_t> starts(rows + 1);
  for (std::size_t r = 0; r <= rows; ++r) starts[r] = byteOffset(text, static_cast<std::size_t>(first) + r);
  const std::uint64_t b0 = starts.front(), b1 = starts.back();
  // Per byte of the rows: the paint and the size of the node that gave it,
  // so that a node inside another paints over it.
  std::vector<std::uint32_t> which(static_cast<std::size_t>(b1 - b0), UINT32_MAX);
  std::vector<std::uint32_t> size(which.size(), UINT32_MAX);
  Reader reader{&text, textBytes(text)};
  TSQueryCursor* cur = ts_query_cursor_new();
  ts_query_cursor_set_byte_range(cur, static_cast<std::uint32_t>(b0), static_cast<std::uint32_t>(b1));
  // The query runs on each child of the root that reaches the rows: from the
  // root itself its cursor would step over every child before them, which
  // in a file of thousands of functions is most of a frame.
  std::vector<TSNode> tops;
  const TSNode root = ts_tree_root_node(tree);
  if (ts_node_child_count(root) > 16) {
    TSTreeCursor tc = ts_tree_cursor_new(root);
    if (ts_tree_cursor_goto_first_child_for_byte(&tc, static_cast<std::uint32_t>(b0)) >= 0) {
      do {
        const TSNode n = ts_tree_cursor_current_node(&tc);
        if (ts_node_start_byte(n) >= b1) break;
        tops.push_back(n);
      } while (ts_tree_cursor_goto_next_sibling(&tc));
    }
    ts_tree_cursor_delete(&tc);
  } else {
    tops.push_back(root);
  }
  TSQueryMatch m;
  std::uint32_t idx = 0;
  for (const TSNode top : tops) {
    ts_query_cursor_exec(cur, lang.query, top);
    while (ts_query_cursor_next_capture(cur, &m, &idx)) {
    const TSQueryCapture& c = m.captures[idx];
    if (paints[c.index] == Paint{}) continue;
    if (!lang.predicates[m.pattern_index].empty() && !passes(lang, m, reader)) continue;
    const std::uint64_t s = std::max<std::uint64_t>(ts_node_start_byte(c.node), b0);
    const std::uint64_t e = std::min<std::uint64_t>(ts_node_end_byte(c.node), b1);
    const std::uint32_t n = ts_node_end_byte(c.node) - ts_node_start_byte(c.node);
    for (std::uint64_t b = s; b < e; ++b) {
      const auto k = static_cast<std::size_t>(b - b0);
      if (which[k] == UINT32_MAX || n < size[k]) which[k] = c.index, size[k] = n;
    }
    }
  }
  ts_query_cursor_delete(cur);
  for (std::size_t r = 0; r < rows; ++r) {
    const Line l = text[static_cast<std::size_t>(first) + r].text;
    if (l.size() > lineChars || l.empty()) continue;
    std::vector<Paint>& row = out.rows[r];
    row.resize(l.size());
    std::uint64_t b = starts[r] - b0;
    bool any = false;
    for (std::size_t i = 0; i < l.size(); ++i) {
      if (b < which.size() && which[b] != UINT32_MAX) row[i] = paints[which[b]], any = true;
      b += static_cast<std::uint64_t>(utf8Length(l[i]));
    }
    if (!any) row.clear();
  }
}

TSInputEdit editOf(const Change& c) {
  TSInputEdit ed{};
  ed.start_byte = static_cast<std::uint32_t>(c.start);
  ed.old_end_byte = static_cast<std::uint32_t>(c.oldEnd);
  ed.new_end_byte = static_cast<std::uint32_t>(c.newEnd);
  // Only bytes are read back; the rows keep the points in order.
  const auto at = static_cast<std::uint32_t>(c.at);
  ed.start_point = {at, 0};
  ed.old_end_point = {at + static_cast<std::uint32_t>(c.removed), 0};
  ed.new_end_point = {at + static_cast<std::uint32_t>(c.inserted), 0};
  return ed;
}

struct TreeDeleter {
  void operator()(TSTree* t) const {
    if (t) ts_tree_delete(t);
  }
};
using Tree = std::unique_ptr<TSTree, TreeDeleter>;
struct ParserDeleter {
  void operator()(TSParser* p) const {
    if (p) ts_parser_delete(p);
  }
};
using Parser = std::unique_ptr<TSParser, ParserDeleter>;

struct Job {
  std::uint64_t id = 0;
  const Language* lang = nullptr;
  Lines text;
  Tree old;
};

struct Done {
  std::uint64_t id = 0;
  Tree tree;  // none: given up
};

}  // namespace

struct Highlighter::Impl {
  Limits limits;
  // The document painted and what is known of it.
  const Document* doc = nullptr;
  std::string syntax;
  const Language* lang = nullptr;
  bool plain = false;
  Tree tree;  // the last finished parse, edited through every change since
  std::uint64_t logEnd = 0;
  bool inFlight = false;
  bool again = false;          // the text changed while a parse ran
  std::vector<Change> since;   // changes after the text of the parse in flight
  std::uint64_t lastId = 0;
  std::optional<Clock::time_point> lookAt;
  // The paint of lines already queried from this tree, by line identity:
  // a key's frame queries only the lines it changed. A new parse, or other
  // colours, start it over.
  std::unordered_map<std::uint64_t, std::vector<Paint>> cache;
  int cacheColours = 0;

  std::mutex mu;
  std::condition_variable cv;
  std::optional<Job> job;
  std::optional<Done> done;
  bool stopping = false;
  std::thread worker;

  explicit Impl(Limits l) : limits(l), worker([this] { run(); }) {}
  ~Impl() {
    {
      std::lock_guard lock(mu);
      stopping = true;
    }
    cv.notify_all();
    worker.join();
  }

  void run() {
    const Parser parser(ts_parser_new());
    std::unique_lock lock(mu);
    for (;;) {
      cv.wait(lock, [this] { return stopping || job; });
      if (stopping) break;
      Job j = std::move(*job);
      job.reset();
      lock.unlock();
      Tree t;
      // A parse that fails for want of memory is one given up: the file
      // shows plain, and the thread goes on with the next.
      try {
        ts_parser_set_language(parser.get(), j.lang->lang);
        ts_parser_set_timeout_micros(parser.get(),
                                     static_cast<std::uint64_t>(limits.parse.count()) * 1000);
        Reader reader{&j.text, textBytes(j.text)};
        TSInput input{&reader, &Reader::read, TSInputEncodingUTF8};
        t.reset(ts_parser_parse(parser.get(), j.old.get(), input));
      } catch (...) {
        t.reset();
      }
      ts_parser_reset(parser.get());
      j.old.reset();
      j.text = Lines{};
      lock.lock();
      done = Done{j.id, std::move(t)};
      cv.notify_all();
    }
  }

  void reset(Editor& e) {
    cache.clear();
    doc = &e.doc();
    syntax = e.doc().opt.syntax;
    lang = syntax.empty() ? nullptr : languageNamed(syntax);
    tree.reset();
    since.clear();
    inFlight = false;  // what is in flight now is for another text: its id is not taken
    again = false;
    plain = textBytes(e.doc().buf.lines()) > static_cast<std::uint64_t>(e.ses.opt.syntaxMax) * 1000000;
    logEnd = e.doc().buf.log().end();
    if (lang && !plain) send(e);
  }

  void send(Editor& e) {
    if (inFlight) {
      again = true;
      return;
    }
    Job j{++lastId, lang, e.doc().buf.lines(), Tree(tree ? ts_tree_copy(tree.get()) : nullptr)};
    since.clear();
    inFlight = true;
    {
      std::lock_guard lock(mu);
      job = std::move(j);
    }
    cv.notify_all();
  }

  // Takes a finished parse; true when the paint may have changed.
  bool take(Editor& e) {
    std::optional<Done> d;
    {
      std::lock_guard lock(mu);
      if (!done) return false;
      d = std::move(done);
      done.reset();
    }
    if (!inFlight || d->id != lastId) return false;
    inFlight = false;
    if (!d->tree) {
      // Over the time limit: shown plain from now on.
      plain = true;
      tree.reset();
      return true;
    }
    tree = std::move(d->tree);
    cache.clear();
    for (const Change& c : since) {
      const TSInputEdit ed = editOf(c);
      ts_tree_edit(tree.get(), &ed);
    }
    if (again) {
      again = false;
      send(e);
    }
    return true;
  }

  // Starts over when the document shown, its language or its text changed
  // other than by the changes told.
  void follow(Editor& e) {
    if (doc != &e.doc() || syntax != e.doc().opt.syntax) reset(e);
    if (logEnd != e.doc().buf.log().end()) {
      tree.reset();
      cache.clear();
      logEnd = e.doc().buf.log().end();
      if (lang && !plain) {
        if (inFlight) again = true, since.clear();
        else send(e);
      }
    }
  }
};

Highlighter::Highlighter(Limits limits) : impl_(std::make_unique<Impl>(limits)) {}
Highlighter::~Highlighter() = default;

void Highlighter::notify(Editor& e, const EditNotice& ev) {
  Impl& m = *impl_;
  switch (ev.kind) {
    case EditEvent::started:
    case EditEvent::fileOpened:
      if (ev.doc && !ev.doc->syntaxKnown) {
        ev.doc->syntaxKnown = true;
        const Lines& ls = ev.doc->buf.lines();
        std::string first;
        if (ls.size() > 0 && ls[0].text.size() < 256) lineBytes(ls[0].text, first);
        if (ev.doc->opt.syntax.empty()) ev.doc->opt.syntax = languageFor(ev.doc->name, first);
      }
      m.doc = nullptr;  // started over at the next frame
      break;
    case EditEvent::textChanged:
      if (ev.doc != m.doc || !m.lang || m.plain) break;
      for (const Change& c : ev.changes) {
        if (m.tree) {
          const TSInputEdit ed = editOf(c);
          ts_tree_edit(m.tree.get(), &ed);
        }
        if (m.inFlight) m.since.push_back(c);
      }
      m.logEnd = ev.doc->buf.log().end();
      for (LineIndex r = ev.first; r < ev.end && r < ev.doc->buf.lineCount(); ++r)
        m.cache.erase(ev.doc->buf.lines()[static_cast<std::size_t>(r)].id);
      m.send(e);
      break;
    default:
      break;
  }
}

// While a parse runs, the wait for a key looks every few milliseconds
// whether it finished, and draws the frame it colours.
constexpr auto kLook = std::chrono::milliseconds(5);

std::optional<Clock::time_point> Highlighter::dueAt(Editor& e) {
  if (!impl_->inFlight) return std::nullopt;
  if (!impl_->lookAt) impl_->lookAt = e.clock->now() + kLook;
  return impl_->lookAt;
}

void Highlighter::due(Editor& e) {
  impl_->lookAt.reset();
  if (impl_->take(e) && e.scr) e.render();
}

void Highlighter::paint(Editor& e, LineIndex first, LineIndex end, FramePaint& out) {
  Impl& m = *impl_;
  m.follow(e);
  // While the keys of the last command are still pumped (after «:e»), the
  // wait for a key does not look at the parse: the first parse of a text
  // gets a moment to finish instead, with nothing older to show.
  if (!m.tree && m.inFlight && e.ses.pump) {
    std::unique_lock lock(m.mu);
    m.cv.wait_for(lock, m.limits.firstWait, [&m] { return m.done.has_value(); });
  }
  // A parse that finished is taken here only when there is nothing to show
  // yet: otherwise the wait for the next key takes it, off the key's path.
  if (!m.tree) m.take(e);
  if (!m.lang || m.plain || !m.tree) return;
  int n = colours;
  if (n < 0) n = e.scr ? e.scr->caps().Colors : 0;
  if (n <= 0) return;
  if (n != m.cacheColours) m.cache.clear(), m.cacheColours = n;
  const Lines& text = e.doc().buf.lines();
  out.first = first;
  out.rows.assign(static_cast<std::size_t>(std::max<LineIndex>(0, end - first)), {});
  // The rows not known yet, queried a stretch at a time.
  for (LineIndex r = first; r < end;) {
    const std::uint64_t id = text[static_cast<std::size_t>(r)].id;
    if (auto it = m.cache.find(id); it != m.cache.end()) {
      out.rows[static_cast<std::size_t>(r - first)] = it->second;
      ++r;
      continue;
    }
    LineIndex to = r + 1;
    while (to < end && !m.cache.contains(text[static_cast<std::size_t>(to)].id)) ++to;
    FramePaint part;
    queryRows(*m.lang, m.tree.get(), text, r, to, n, m.limits.lineChars, part);
    for (LineIndex k = r; k < to; ++k) {
      std::vector<Paint>& p = part.rows[static_cast<std::size_t>(k - r)];
      m.cache[text[static_cast<std::size_t>(k)].id] = p;
      out.rows[static_cast<std::size_t>(k - first)] = std::move(p);
    }
    r = to;
  }
}

bool Highlighter::settle(Editor& e, std::chrono::milliseconds limit) {
  Impl& m = *impl_;
  m.follow(e);
  const auto until = std::chrono::steady_clock::now() + limit;
  while (m.inFlight) {
    {
      std::unique_lock lock(m.mu);
      if (!m.cv.wait_until(lock, until, [&m] { return m.done.has_value(); })) return false;
    }
    m.take(e);
  }
  return true;
}

namespace {

// A whole parse of `text` with a parser of its own.
Tree parseWhole(const Lines& text, const TSLanguage* lang) {
  const Parser parser(ts_parser_new());
  ts_parser_set_language(parser.get(), lang);
  Reader reader{&text, textBytes(text)};
  TSInput input{&reader, &Reader::read, TSInputEncodingUTF8};
  return Tree(ts_parser_parse(parser.get(), nullptr, input));
}

}  // namespace

std::vector<std::vector<Paint>> paintText(const Lines& text, const std::string& language, int colours) {
  const Language* lang = languageNamed(language);
  if (!lang) return {};
  const Tree t = parseWhole(text, lang->lang);
  FramePaint out;
  if (t) queryRows(*lang, t.get(), text, 0, static_cast<LineIndex>(text.size()), colours, SIZE_MAX, out);
  return std::move(out.rows);
}

std::chrono::nanoseconds parseTime(const Lines& text, const std::string& language) {
  const Language* lang = languageNamed(language);
  if (!lang) return {};
  const auto t0 = std::chrono::steady_clock::now();
  const Tree t = parseWhole(text, lang->lang);
  return std::chrono::steady_clock::now() - t0;
}

#endif

}  // namespace pembit::syntax
