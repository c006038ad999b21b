/*
 * Builds a fixed, realistic set of vault items for the benchmarks from a count. vaultMix turns the
 * count into how many entries of each kind to make; one Random, seeded with a constant, then feeds
 * the builders for folders, logins, notes, cards and identities, which draw from the word and name
 * tables below. realisticVaultItems emits folders first, then the other kinds in shuffled order
 * with shuffled trash flags, each passed through normalizeEntry. Every draw comes from that one
 * generator in a set order, so changing a table's length, a chance or the order of calls changes
 * every item after it. realisticVault keeps the default-sized result for the life of the program.
 */
#pragma once

// A personal vault as a person fills it over the years, for the benchmarks: folders, logins (some
// with one-time codes), notes, cards and identities, some filed in folders, some favourites, some
// in the trash; titles, user names, passwords, sites, notes of varied length and custom fields, each
// entry in the normalized form the editor saves. The same size always gives the same items.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "vault/entry.h"

namespace kd::bench {

// Default size of realisticVaultItems and realisticVault; the session unlock benchmark also checks
// its item count against it.
constexpr int kRealisticVaultItems = 10000;

// How many items of each kind a vault of `items` holds: the proportions of a 10,000-item vault
// (64 folders, 6,151 logins of which 1,213 with one-time codes, 1,630 notes, 1,009 cards, 1,146
// identities, 198 entries in the trash).
struct VaultMix {
  int folders = 0;
  int logins = 0;
  // Counted inside logins, not beside them: realisticVaultItems makes withCodes coded logins and
  // logins minus withCodes plain ones.
  int notes = 0;
  int cards = 0;
  int identities = 0;
  // Counted inside logins, not beside them: realisticVaultItems makes withCodes coded logins and
  // logins minus withCodes plain ones.
  int withCodes = 0;
  // Drawn among the non-folder entries only; folders are always written with deleted false.
  int trashed = 0;
};

// share rounds to the nearest whole item, computing in long long so of10k times items cannot
// overflow int. Tracing 1,000 items: running totals 64, 6,215, 7,845, 8,854 and 10,000 round to 6,
// 622, 785, 885 and 1,000, giving 6 folders, 616 logins, 163 notes, 100 cards and 115 identities,
// which sum to 1,000; withCodes is share(1213) = 121 and trashed is share(198) = 20.
inline VaultMix vaultMix(int items) {
  const auto share = [items](long long of10k) { return static_cast<int>((of10k * items + 5000) / 10000); };
  // Rounded at the running totals, so the kinds always add up to `items`.
  constexpr std::array<int, 5> kPer10k{64, 6151, 1630, 1009, 1146};
  std::array<int, 5> counts{};
  long long runningPer10k = 0;
  int placed = 0;
  for (std::size_t kind = 0; kind < kPer10k.size(); ++kind) {
    runningPer10k += kPer10k[kind];
    const int upTo = share(runningPer10k);
    counts[kind] = upTo - placed;
    placed = upTo;
  }
  // withCodes and trashed are rounded on their own, since they are subsets rather than parts of
  // the sum.
  return {counts[0], counts[1], counts[2], counts[3], counts[4], share(1213), share(198)};
}

namespace realistic {

// splitmix64: small, fast and the same on every platform and standard library.
class Random {
 public:
  // The seed becomes the state as is, so equal seeds give equal sequences.
  explicit Random(std::uint64_t seed) : m_state(seed) {}

  // The state only ever moves by the fixed increment, one step per call, so each value depends on
  // just the seed and how many draws came before; the two multiply-xor rounds scramble a copy and
  // leave the state alone.
  std::uint64_t next() {
    std::uint64_t z = (m_state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // 0 ≤ result < bound.
  int below(int bound) { return static_cast<int>(next() % static_cast<std::uint64_t>(bound)); }
  // Both ends included: between(5, 16) is 5 plus below(12). high must not be below low, since
  // below needs a positive bound.
  int between(int low, int high) { return low + below(high - low + 1); }
  // True chance times in 100: percent(0) is never true and percent(100) always is.
  bool percent(int chance) { return below(100) < chance; }
  template <typename T, std::size_t N>
  const T& pick(const std::array<T, N>& from) {
    // One draw, uniform over the N slots of the array.
    return from[static_cast<std::size_t>(below(static_cast<int>(N)))];
  }
  // One draw per character; leading zeros are kept, since the result is text.
  std::string digits(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += static_cast<char>('0' + below(10));
    return text;
  }
  // Picks bytes, not characters, so the alphabet is taken as single-byte text; every alphabet
  // passed in here is ASCII. One draw per character.
  std::string from(std::string_view alphabet, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
      text += alphabet[static_cast<std::size_t>(below(static_cast<int>(alphabet.size())))];
    return text;
  }
  // A version-4 UUID, lower case, as the app makes item ids.
  std::string uuid() {
    // 32 hex digits, then the version digit at index 12 and the variant digit at index 16 are
    // overwritten, and the string is cut 8-4-4-4-12. Each UUID costs 33 draws.
    std::string hex = from("0123456789abcdef", 32);
    hex[12] = '4';
    hex[16] = "89ab"[below(4)];
    return hex.substr(0, 8) + '-' + hex.substr(8, 4) + '-' + hex.substr(12, 4) + '-' + hex.substr(16, 4) +
           '-' + hex.substr(20);
  }
  template <typename T>
  void shuffle(std::vector<T>& values) {
    // Fisher–Yates from the back: slot i−1 swaps with a drawn slot below i, so n values cost n−1
    // draws, and empty or single-element vectors draw nothing.
    for (std::size_t i = values.size(); i > 1; --i)
      std::swap(values[i - 1], values[static_cast<std::size_t>(below(static_cast<int>(i)))]);
  }

 private:
  // Advanced only by next(); every other member draws through it.
  std::uint64_t m_state;
};

// name becomes the login title; domain builds both the web and the android URI.
struct Service {
  const char* name;
  const char* domain;
};

// login picks uniformly among these 64, each a display name with its sign-in host.
inline constexpr std::array<Service, 64> kServices{{
    {"Gmail", "accounts.google.com"},
    {"Outlook", "login.live.com"},
    {"Netflix", "www.netflix.com"},
    {"Spotify", "accounts.spotify.com"},
    {"Amazon", "www.amazon.com.br"},
    {"Mercado Livre", "www.mercadolivre.com.br"},
    {"Banco do Brasil", "www.bb.com.br"},
    {"Itaú", "www.itau.com.br"},
    {"Bradesco", "banco.bradesco"},
    {"Nubank", "app.nubank.com.br"},
    {"Caixa", "www.caixa.gov.br"},
    {"Santander", "www.santander.com.br"},
    {"Banco Inter", "internetbanking.bancointer.com.br"},
    {"iFood", "www.ifood.com.br"},
    {"Uber", "auth.uber.com"},
    {"Magazine Luiza", "www.magazineluiza.com.br"},
    {"Americanas", "www.americanas.com.br"},
    {"Shopee", "shopee.com.br"},
    {"AliExpress", "login.aliexpress.com"},
    {"GitHub", "github.com"},
    {"GitLab", "gitlab.com"},
    {"Slack", "slack.com"},
    {"Zoom", "zoom.us"},
    {"Microsoft 365", "login.microsoftonline.com"},
    {"Dropbox", "www.dropbox.com"},
    {"iCloud", "www.icloud.com"},
    {"Facebook", "www.facebook.com"},
    {"Instagram", "www.instagram.com"},
    {"LinkedIn", "www.linkedin.com"},
    {"TikTok", "www.tiktok.com"},
    {"YouTube", "www.youtube.com"},
    {"Twitch", "www.twitch.tv"},
    {"Steam", "store.steampowered.com"},
    {"PlayStation Network", "my.account.sony.com"},
    {"Xbox", "account.xbox.com"},
    {"Epic Games", "www.epicgames.com"},
    {"Disney+", "www.disneyplus.com"},
    {"Globoplay", "globoplay.globo.com"},
    {"Prime Video", "www.primevideo.com"},
    {"Claro", "minhaclaro.claro.com.br"},
    {"Vivo", "meuvivo.vivo.com.br"},
    {"TIM", "meutim.tim.com.br"},
    {"Enel", "www.enel.com.br"},
    {"Sabesp", "agenciavirtual.sabesp.com.br"},
    {"Correios", "meucorreios.correios.com.br"},
    {"Receita Federal", "cav.receita.fazenda.gov.br"},
    {"gov.br", "sso.acesso.gov.br"},
    {"Detran", "www.detran.sp.gov.br"},
    {"Serasa", "www.serasa.com.br"},
    {"Acme", "portal.acme.com.br"},
    {"Kalunga", "www.kalunga.com.br"},
    {"Livraria Cultura", "www.livrariacultura.com.br"},
    {"Booking", "account.booking.com"},
    {"Airbnb", "www.airbnb.com.br"},
    {"Latam", "www.latamairlines.com"},
    {"Azul", "www.voeazul.com.br"},
    {"Decolar", "www.decolar.com"},
    {"Trello", "trello.com"},
    {"Notion", "www.notion.so"},
    {"Figma", "www.figma.com"},
    {"Canva", "www.canva.com"},
    {"Registro.br", "registro.br"},
    {"Cloudflare", "dash.cloudflare.com"},
    {"DigitalOcean", "cloud.digitalocean.com"},
}};

// Twelve suffixes of which five are empty, so five logins in twelve keep the bare service name.
inline constexpr std::array<const char*, 12> kTitleContexts{"",
                                                            "",
                                                            "",
                                                            "",
                                                            "",
                                                            " (pessoal)",
                                                            " (trabalho)",
                                                            " — família",
                                                            " antigo",
                                                            " 2",
                                                            " — loja",
                                                            " — escritório"};
inline constexpr std::array<const char*, 32> kFirstNames{
    "Ana",     "Bruno",   "Carla",   "Daniel",   "Eduarda", "Felipe",  "Gabriela", "Henrique",
    "Isabela", "João",    "Karina",  "Lucas",    "Mariana", "Nicolas", "Olívia",   "Paulo",
    "Rafaela", "Samuel",  "Tatiana", "Vinícius", "Yasmin",  "Thiago",  "Letícia",  "Gustavo",
    "Beatriz", "Rodrigo", "Camila",  "Marcelo",  "Juliana", "André",   "Fernanda", "Ricardo"};
// Used twice by personName and once each by emailOf and the card holder.
inline constexpr std::array<const char*, 24> kLastNames{
    "Silva",  "Santos",    "Oliveira", "Souza",   "Rodrigues", "Ferreira", "Alves",   "Pereira",
    "Lima",   "Gomes",     "Costa",    "Ribeiro", "Martins",   "Carvalho", "Almeida", "Lopes",
    "Soares", "Fernandes", "Vieira",   "Barbosa", "Rocha",     "Dias",     "Nunes",   "Mendes"};
inline constexpr std::array<const char*, 8> kMailDomains{"gmail.com",      "outlook.com", "hotmail.com",
                                                         "yahoo.com.br",   "uol.com.br",  "bol.com.br",
                                                         "empresa.com.br", "icloud.com"};
// The word pool for sentences, passphrases and custom field values that have no case of their own;
// only a lowercase ASCII first letter gets capitalized, so "Maria" is left as it is.
inline constexpr std::array<const char*, 96> kWords{"conta",
                                                    "senha",
                                                    "acesso",
                                                    "cartão",
                                                    "banco",
                                                    "agência",
                                                    "número",
                                                    "contrato",
                                                    "renovação",
                                                    "anual",
                                                    "mensal",
                                                    "pagamento",
                                                    "boleto",
                                                    "fatura",
                                                    "vencimento",
                                                    "dia",
                                                    "suporte",
                                                    "telefone",
                                                    "atendimento",
                                                    "protocolo",
                                                    "pedido",
                                                    "entrega",
                                                    "endereço",
                                                    "casa",
                                                    "escritório",
                                                    "trabalho",
                                                    "família",
                                                    "filhos",
                                                    "escola",
                                                    "médico",
                                                    "consulta",
                                                    "exame",
                                                    "plano",
                                                    "seguro",
                                                    "carro",
                                                    "placa",
                                                    "manutenção",
                                                    "revisão",
                                                    "garantia",
                                                    "nota",
                                                    "fiscal",
                                                    "recibo",
                                                    "código",
                                                    "chave",
                                                    "recuperação",
                                                    "backup",
                                                    "servidor",
                                                    "roteador",
                                                    "rede",
                                                    "internet",
                                                    "velocidade",
                                                    "técnico",
                                                    "visita",
                                                    "agendada",
                                                    "cancelado",
                                                    "trocado",
                                                    "novo",
                                                    "antigo",
                                                    "principal",
                                                    "secundário",
                                                    "compartilhado",
                                                    "com",
                                                    "a",
                                                    "o",
                                                    "de",
                                                    "para",
                                                    "em",
                                                    "no",
                                                    "na",
                                                    "do",
                                                    "da",
                                                    "e",
                                                    "que",
                                                    "não",
                                                    "usar",
                                                    "ligar",
                                                    "antes",
                                                    "depois",
                                                    "sempre",
                                                    "verificar",
                                                    "perguntar",
                                                    "guardar",
                                                    "cópia",
                                                    "impressa",
                                                    "gaveta",
                                                    "armário",
                                                    "Maria",
                                                    "tio",
                                                    "condomínio",
                                                    "síndico",
                                                    "portaria",
                                                    "vaga",
                                                    "garagem",
                                                    "bloco",
                                                    "apartamento",
                                                    "janeiro"};
// Forty names; a vault with more folders reuses them with " (antigo)" appended, which a
// 10,000-item vault's 64 folders need for folders 40 to 63.
inline constexpr std::array<const char*, 40> kFolderNames{"Bancos",
                                                          "Trabalho",
                                                          "Compras",
                                                          "Streaming",
                                                          "Redes sociais",
                                                          "Jogos",
                                                          "Viagens",
                                                          "Governo",
                                                          "Saúde",
                                                          "Casa",
                                                          "Escola",
                                                          "Família",
                                                          "Cartões",
                                                          "Documentos",
                                                          "Servidores",
                                                          "Clientes",
                                                          "Projetos",
                                                          "E-mail",
                                                          "Telefonia",
                                                          "Contas de consumo",
                                                          "Investimentos",
                                                          "Seguros",
                                                          "Carro",
                                                          "Condomínio",
                                                          "Fornecedores",
                                                          "Marketing",
                                                          "Financeiro",
                                                          "Jurídico",
                                                          "RH",
                                                          "TI",
                                                          "Desenvolvimento",
                                                          "Loja virtual",
                                                          "Assinaturas",
                                                          "Educação",
                                                          "Academia",
                                                          "Pets",
                                                          "Fotos",
                                                          "Hobbies",
                                                          "Igreja",
                                                          "Arquivo"};
// Titles repeat freely: 24 of them spread over the 1,630 notes of a 10,000-item vault.
inline constexpr std::array<const char*, 24> kNoteTitles{"Wi-Fi de casa",
                                                         "Wi-Fi do escritório",
                                                         "Alarme de casa",
                                                         "Cofre do escritório",
                                                         "Licença do Office",
                                                         "Licença do antivírus",
                                                         "Chaves SSH",
                                                         "Plano de saúde",
                                                         "Números de emergência",
                                                         "Contrato de aluguel",
                                                         "Roteador",
                                                         "Receita de bolo",
                                                         "Códigos de recuperação",
                                                         "Conta de luz",
                                                         "Senha do portão",
                                                         "Dados do carro",
                                                         "Vacinas dos filhos",
                                                         "Combinação do cadeado",
                                                         "Servidor de arquivos",
                                                         "Anotações da reunião",
                                                         "Impressora",
                                                         "Seguro residencial",
                                                         "Imposto de renda",
                                                         "Documentos da escola"};
inline constexpr std::array<const char*, 10> kBanks{
    "Nubank", "Itaú",  "Bradesco", "Santander", "Banco do Brasil",
    "Caixa",  "Inter", "C6 Bank",  "XP",        "Porto Seguro"};
// The identity title is one of these, then " — " and the person's first name.
inline constexpr std::array<const char*, 6> kIdentityTitles{
    "RG", "CNH", "Passaporte", "CPF", "Título de eleitor", "Carteirinha do plano"};
inline constexpr std::array<const char*, 10> kStreets{
    "Rua das Flores",   "Avenida Paulista",   "Rua Augusta",       "Rua XV de Novembro",
    "Avenida Brasil",   "Rua da Consolação",  "Avenida Atlântica", "Rua Sete de Setembro",
    "Rua Oscar Freire", "Avenida Afonso Pena"};
inline constexpr std::array<const char*, 8> kCities{
    "São Paulo — SP",    "Rio de Janeiro — RJ", "Belo Horizonte — MG", "Curitiba — PR",
    "Porto Alegre — RS", "Recife — PE",         "Salvador — BA",       "Florianópolis — SC"};

// 5 to 16 words joined by spaces, the first capitalized, with a 20% chance of a colon and 4 to 10
// digits before the closing period.
inline std::string sentence(Random& random) {
  std::string text;
  const int words = random.between(5, 16);
  for (int word = 0; word < words; ++word) {
    std::string next = random.pick(kWords);
    // Only ASCII a to z is raised; a multibyte first letter would pass through unchanged, and no
    // word in kWords starts with one.
    if (word == 0 && next[0] >= 'a' && next[0] <= 'z') next[0] = static_cast<char>(next[0] - 'a' + 'A');
    text += (word == 0 ? "" : " ") + next;
  }
  if (random.percent(20)) text += ": " + random.digits(random.between(4, 10));
  return text + '.';
}

// Notes as people write them: mostly a line or two, sometimes a long page.
inline std::string notes(Random& random, int longChance) {
  // longChance is a percent: a long note has 8 to 40 sentences, otherwise 1 to 5. Logins pass 20,
  // notes 55, cards and identities 10.
  const int sentences = random.percent(longChance) ? random.between(8, 40) : random.between(1, 5);
  std::string text;
  for (int i = 0; i < sentences; ++i)
    text += (i == 0 ? "" : (random.percent(25) ? "\n" : " ")) + sentence(random);
  return text;
}

// One in five is a passphrase of 4 to 6 words joined by hyphens; the rest are 10 to 32 characters
// from an alphabet without l, I, O, 0 or 1.
inline std::string password(Random& random) {
  if (random.percent(20)) {
    std::string words;
    const int count = random.between(4, 6);
    for (int i = 0; i < count; ++i) words += (i == 0 ? "" : "-") + std::string(random.pick(kWords));
    return words;
  }
  return random.from("abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789!@#$%&*-_=+?",
                     random.between(10, 32));
}

// Three draws; both surnames come from the same table, so they can repeat.
inline std::string personName(Random& random) {
  return std::string(random.pick(kFirstNames)) + ' ' + random.pick(kLastNames) + ' ' +
         random.pick(kLastNames);
}

// Lower case without accents, as e-mail addresses are written.
inline std::string mailbox(std::string_view name) {
  // Only these eight lowercase accents are folded, each a two-byte UTF-8 sequence matched as bytes
  // at the current position; any other non-ASCII byte is copied as is.
  static constexpr std::array<std::pair<std::string_view, char>, 8> kAccents{
      {{"á", 'a'}, {"ã", 'a'}, {"é", 'e'}, {"í", 'i'}, {"ó", 'o'}, {"ô", 'o'}, {"ú", 'u'}, {"ç", 'c'}}};
  std::string text;
  // Each pass either consumes a whole accent and writes its plain letter, or copies one byte,
  // lowering ASCII A to Z; "João" comes out as "joao".
  for (std::size_t at = 0; at < name.size();) {
    const auto accent = std::find_if(kAccents.begin(), kAccents.end(), [&](const auto& pair) {
      return name.substr(at).starts_with(pair.first);
    });
    if (accent != kAccents.end()) {
      text += accent->second;
      at += accent->first.size();
      continue;
    }
    const char c = name[at++];
    text += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return text;
}

inline std::string emailOf(Random& random) {
  // first.last, with two random digits after it half the time, at one of eight domains.
  std::string local = mailbox(random.pick(kFirstNames)) + '.' + mailbox(random.pick(kLastNames));
  if (random.percent(50)) local += random.digits(2);
  return local + '@' + random.pick(kMailDomains);
}

// A card number that passes the Luhn check.
inline std::string cardNumber(Random& random) {
  // Half the numbers start with 4; of the rest, 60% start with 5 and a digit 1 to 5, the others
  // with 6362.
  std::string digits =
      random.percent(50) ? "4" : (random.percent(60) ? "5" + std::to_string(random.between(1, 5)) : "6362");
  // Pads to 15 digits: 14, 13 or 11 random ones after the prefix, so every number has 16 once the
  // check digit is added.
  digits += random.digits(15 - static_cast<int>(digits.size()));
  int sum = 0;
  // i counts from the rightmost of the 15 digits, and the even ones are doubled because the check
  // digit, once appended, moves them to second, fourth and so on from the right. For
  // 400000000000000 only the 4 is doubled, to 8, so the check digit is 2 and the card reads 4000
  // 0000 0000 0002.
  for (std::size_t i = 0; i < digits.size(); ++i) {
    int digit = digits[digits.size() - 1 - i] - '0';
    // A doubled digit above 9 loses 9: 7 doubles to 14 and counts as 5.
    if (i % 2 == 0) digit = digit * 2 > 9 ? digit * 2 - 9 : digit * 2;
    sum += digit;
  }
  // The outer % 10 turns a sum already divisible by 10 into check digit 0 rather than 10.
  digits += static_cast<char>('0' + (10 - sum % 10) % 10);
  return digits.substr(0, 4) + ' ' + digits.substr(4, 4) + ' ' + digits.substr(8, 4) + ' ' +
         digits.substr(12);
}

// 1 to 3 fields, kinds drawn with repeats allowed; each keeps its hidden flag from the table.
inline Json customFields(Random& random) {
  static constexpr std::array<std::pair<const char*, bool>, 7> kKinds{{{"PIN", true},
                                                                       {"Pergunta de segurança", false},
                                                                       {"Resposta", true},
                                                                       {"Agência", false},
                                                                       {"Conta", false},
                                                                       {"Chave de API", true},
                                                                       {"Código de recuperação", true}}};
  Json fields = Json::array();
  const int count = random.between(1, 3);
  for (int i = 0; i < count; ++i) {
    const auto& [name, hidden] = random.pick(kKinds);
    std::string value;
    // Compared as string_view because name is a const char*, for which == would compare pointers.
    // "Resposta" has no branch of its own and gets a random word.
    const std::string_view label = name;
    if (label == "PIN")
      value = random.digits(random.between(4, 6));
    else if (label == "Pergunta de segurança")
      value = "Nome do primeiro animal de estimação?";
    else if (label == "Agência")
      value = random.digits(4);
    else if (label == "Conta")
      value = random.digits(random.between(5, 8)) + '-' + random.digits(1);
    else if (label == "Chave de API")
      value = random.from("0123456789abcdef", 40);
    else if (label == "Código de recuperação")
      value = random.from("abcdefghjkmnpqrstuvwxyz23456789", 10);
    else
      value = random.pick(kWords);
    fields.push_back({{"name", name}, {"value", value}, {"hidden", hidden}});
  }
  return fields;
}

inline Json login(Random& random, bool withCode) {
  const Service& service = random.pick(kServices);
  // Half the sites end in /login and half in /; the same string fills both url and the first uri.
  const std::string site = std::string("https://") + service.domain + (random.percent(50) ? "/login" : "/");
  Json uris = Json::array({{{"uri", site}, {"match", "domain"}}});
  // One login in ten also gets an android URI matched exactly.
  if (random.percent(10))
    uris.push_back({{"uri", std::string("android://") + service.domain}, {"match", "exact"}});
  // The user name is an e-mail 80% of the time, otherwise 6 to 11 digits.
  Json data{{"kind", "login"},
            {"title", std::string(service.name) + random.pick(kTitleContexts)},
            {"username", random.percent(80) ? emailOf(random) : random.digits(random.between(6, 11))},
            {"password", password(random)},
            {"url", site},
            {"uris", std::move(uris)}};
  // Notes on 80% of logins, long ones a fifth of those times; custom fields on a quarter.
  if (random.percent(80)) data["notes"] = notes(random, 20);
  // 20 bytes, the usual size of a one-time code key, in base32 without padding.
  if (withCode) data["totp"] = random.from("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567", 32);
  if (random.percent(25)) data["fields"] = customFields(random);
  return data;
}

inline Json note(Random& random) {
  return Json{{"kind", "note"}, {"title", random.pick(kNoteTitles)}, {"notes", notes(random, 55)}};
}

inline Json card(Random& random) {
  const std::string holder = std::string(random.pick(kFirstNames)) + ' ' + random.pick(kLastNames);
  std::string upper;
  // Uppercases ASCII letters only; an accented letter of a first name passes through as it was.
  for (char c : holder) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  static constexpr std::array<const char*, 4> kTiers{"Gold", "Platinum", "Black", "Internacional"};
  // Zero-padded: month 3 with year 27 reads 03/27; years run 25 to 32.
  const int month = random.between(1, 12);
  Json data{{"kind", "card"},
            {"title", std::string(random.pick(kBanks)) + ' ' + random.pick(kTiers)},
            {"cardholder", upper},
            {"card_number", cardNumber(random)},
            {"card_expiry",
             (month < 10 ? "0" : "") + std::to_string(month) + '/' + std::to_string(random.between(25, 32))},
            {"card_cvv", random.digits(3)}};
  // Half the cards get a four-digit password, and independently half get notes.
  if (random.percent(50)) data["password"] = random.digits(4);
  if (random.percent(50)) data["notes"] = notes(random, 10);
  return data;
}

inline Json identity(Random& random) {
  const std::string name = personName(random);
  // The title cuts personName at its first space to keep the first name; the document is random
  // digits in a 000.000.000-00 shape, the phone a +55 area code 11 to 99, then 9 and eight digits.
  Json data{
      {"kind", "identity"},
      {"title", std::string(random.pick(kIdentityTitles)) + " — " + name.substr(0, name.find(' '))},
      {"full_name", name},
      {"document",
       random.digits(3) + '.' + random.digits(3) + '.' + random.digits(3) + '-' + random.digits(2)},
      {"email", emailOf(random)},
      {"phone",
       "+55 " + std::to_string(random.between(11, 99)) + " 9" + random.digits(4) + '-' + random.digits(4)},
      {"address", std::string(random.pick(kStreets)) + ", " + std::to_string(random.between(1, 3000)) +
                      " — " + random.pick(kCities) + ", CEP " + random.digits(5) + '-' + random.digits(3)}};
  if (random.percent(50)) data["notes"] = notes(random, 10);
  return data;
}

}  // namespace realistic

// The items of a vault of `count` as the session holds them once unlocked:
// [{"id", "revision", "deleted", "data"}], folders first. Ids are UUIDs.
inline Json realisticVaultItems(int count = kRealisticVaultItems) {
  using namespace realistic;
  // A constant seed, so a given count always yields the same items, ids included.
  Random random(0x6b656c646f7261ULL);
  const VaultMix mix = vaultMix(count);
  Json items = Json::array();
  std::vector<std::string> folderIds;
  for (int folder = 0; folder < mix.folders; ++folder) {
    // The index wraps at the table length; the second pass over the names gets the suffix.
    const std::size_t name = static_cast<std::size_t>(folder) % kFolderNames.size();
    std::string title = kFolderNames[name];
    if (static_cast<std::size_t>(folder) >= kFolderNames.size()) title += " (antigo)";
    // Folder ids come from the same generator, so they too depend on the seed and count alone.
    folderIds.push_back(random.uuid());
    items.push_back({{"id", folderIds.back()},
                     {"revision", 1},
                     {"deleted", false},
                     {"data", normalizeEntry(Json{{"kind", "folder"}, {"title", title}})}});
  }

  // Only orders the generation; it is not stored in the items.
  enum class Kind { Login, CodedLogin, Note, Card, Identity };
  std::vector<Kind> kinds;
  // Built in a fixed order, coded logins first, then shuffled; the total is count minus folders.
  // For 10,000: 1,213 + 4,938 + 1,630 + 1,009 + 1,146 = 9,936.
  kinds.insert(kinds.end(), static_cast<std::size_t>(mix.withCodes), Kind::CodedLogin);
  kinds.insert(kinds.end(), static_cast<std::size_t>(mix.logins - mix.withCodes), Kind::Login);
  kinds.insert(kinds.end(), static_cast<std::size_t>(mix.notes), Kind::Note);
  kinds.insert(kinds.end(), static_cast<std::size_t>(mix.cards), Kind::Card);
  kinds.insert(kinds.end(), static_cast<std::size_t>(mix.identities), Kind::Identity);
  random.shuffle(kinds);
  // The first mix.trashed flags are set, then shuffled in a separate pass, so which entries are
  // trashed does not follow their kind; fill_n needs mix.trashed no larger than kinds.size().
  std::vector<char> trashed(kinds.size(), 0);
  std::fill_n(trashed.begin(), mix.trashed, 1);
  random.shuffle(trashed);

  // Per entry the draws run: the kind's builder, folders, favourite, id, revision; reordering them
  // changes every later item.
  for (std::size_t entry = 0; entry < kinds.size(); ++entry) {
    Json data;
    switch (kinds[entry]) {
      case Kind::Login:
        data = login(random, false);
        break;
      case Kind::CodedLogin:
        data = login(random, true);
        break;
      case Kind::Note:
        data = note(random);
        break;
      case Kind::Card:
        data = card(random);
        break;
      case Kind::Identity:
        data = identity(random);
        break;
    }
    // 55% of entries go into one random folder; 5% of those get a second, drawn independently and
    // so possibly the same folder. Skipped when there are no folders.
    if (!folderIds.empty() && random.percent(55)) {
      Json filed = Json::array(
          {folderIds[static_cast<std::size_t>(random.below(static_cast<int>(folderIds.size())))]});
      if (random.percent(5))
        filed.push_back(
            folderIds[static_cast<std::size_t>(random.below(static_cast<int>(folderIds.size())))]);
      data["folder_ids"] = std::move(filed);
    }
    // A plain bool, true for about one entry in twenty.
    data["favorite"] = random.percent(5);
    // revision runs 1 to 6; deleted comes from the shuffled flags; normalizeEntry receives data
    // with folder_ids and favorite already set.
    items.push_back({{"id", random.uuid()},
                     {"revision", random.between(1, 6)},
                     {"deleted", trashed[entry] != 0},
                     {"data", normalizeEntry(data)}});
  }
  // The first mix.folders elements are the folders, in table order.
  return items;
}

// The 10,000-item vault, built once per program.
inline const Json& realisticVault() {
  // Built on first call with the default count and kept; C++ runs the initialization of a
  // function-local static once, even across threads.
  static const Json items = realisticVaultItems();
  return items;
}

}  // namespace kd::bench
