"""Large demo data, generated the same on every start: a code of more than 3 MB of Bulgarian
legal text and a conversation of 5 000 messages. They show how the client copes with sizes
that real codes and long-running conversations reach."""

import random

BIG_LAW_SHORT = "КМУ"
BIG_LAW_NAME = "Кодекс за местното управление и административното обслужване"
BIG_CHAT_TOKEN = "c-5000msg0"
BIG_CHAT_MESSAGES = 5000
MIN_LAW_BYTES = 3 * 1024 * 1024

_SUBJECTS = [
    "Общинският съвет", "Кметът на общината", "Областният управител", "Органът по приходите",
    "Административният орган", "Заявителят", "Собственикът на имота", "Юридическото лице",
    "Компетентният орган", "Министърът на регионалното развитие", "Главният архитект",
    "Секретарят на общината", "Контролният орган", "Гражданинът", "Наемателят на общински имот",
    "Общинската администрация", "Комисията по чл. 12", "Районният съд", "Административният съд",
]
_VERBS = [
    "издава", "отменя", "утвърждава", "разглежда", "обявява", "предоставя", "възлага",
    "съгласува", "удостоверява", "прекратява", "определя", "вписва", "публикува", "изпраща",
]
_OBJECTS = [
    "мотивирано решение", "административния акт", "заповед за изпълнение",
    "удостоверение за наличие на обстоятелства", "разрешение за строеж",
    "годишния план за действие", "наредбата за местните такси", "договора за концесия",
    "протокола от проведеното заседание", "регистъра на общинската собственост",
    "предписание за отстраняване на нарушенията", "бюджета на общината",
]
_CIRCUMSTANCES = [
    "в срок до четиринадесет дни от постъпване на искането",
    "след изслушване на заинтересованите лица",
    "при спазване на принципите на публичност и прозрачност",
    "по ред, определен с наредба на общинския съвет",
    "въз основа на писмено заявление по образец",
    "когато това е предвидено в специален закон",
    "без да се изисква представяне на документи, издадени от същия орган",
    "в едномесечен срок от влизането в сила на решението",
    "след заплащане на дължимата такса по тарифата",
    "с изключение на случаите по ал. 2",
    "по електронен път чрез системата за сигурно електронно връчване",
    "при условията и по реда на Административнопроцесуалния кодекс",
]
_CLAUSES = [
    "Актът подлежи на обжалване пред съответния административен съд",
    "Неуведомяването на заинтересованите лица не засяга действителността на акта",
    "Сроковете по тази алинея не текат, докато производството е спряно",
    "Отказът се мотивира и се съобщава на заявителя",
    "Решението се обнародва в „Държавен вестник“ и се публикува на интернет страницата на общината",
    "Разноските по производството са за сметка на заявителя",
    "Данните се обработват в съответствие с изискванията за защита на личните данни",
    "Общинският съвет може да делегира правомощието на кмета на общината",
]
def _sentence(rnd):
    s = "%s %s %s %s." % (rnd.choice(_SUBJECTS), rnd.choice(_VERBS), rnd.choice(_OBJECTS),
                          rnd.choice(_CIRCUMSTANCES))
    if rnd.random() < 0.4:
        s += " " + rnd.choice(_CLAUSES) + "."
    return s


def _paragraph(rnd, number):
    sentences = " ".join(_sentence(rnd) for _ in range(rnd.randint(1, 4)))
    return "(%d) %s" % (number, sentences)


def _articles(rnd):
    """Article number -> its text, in order, until the whole act passes MIN_LAW_BYTES."""
    articles = {}
    size = 0
    number = 0
    while size < MIN_LAW_BYTES:
        number += 1
        lines = ["Чл. %d. %s" % (number, _paragraph(rnd, 1)[4:])]
        for p in range(2, rnd.randint(1, 6) + 1):
            lines.append(_paragraph(rnd, p))
            if rnd.random() < 0.25:  # a list of points, as codes often have
                for i in range(1, rnd.randint(2, 5) + 1):
                    lines.append("%d. %s;" % (i, rnd.choice(_OBJECTS)))
        text = "\n".join(lines)
        articles[str(number)] = text
        size += len(text.encode("utf-8")) + 2
    return articles


def big_law():
    """The large code as an entry of seed.LAWS: one edition of every article."""
    rnd = random.Random(16)
    issue = "ДВ, бр. 77 от 18.09.2018 г."
    return {
        "name": BIG_LAW_NAME,
        "promulgated": "2018-09-18", "first_issue": issue,
        "articles": {n: [{"from": "2018-09-18", "issue": issue, "text": t}]
                     for n, t in _articles(rnd).items()},
    }


_QUESTIONS = [
    "Какъв е срокът за издаване на удостоверение от общината?",
    "Може ли кметът да откаже разрешение за строеж без мотиви?",
    "Как се обжалва заповед на областния управител?",
    "Кой определя размера на местните такси?",
    "Какви документи са нужни за наем на общински имот?",
    "Трябва ли общината да ме уведоми за започнало производство?",
    "Колко струва скица на имот и кой я издава?",
    "Може ли общинският съвет да промени наредбата със задна дата?",
]


def big_chat():
    """A conversation of BIG_CHAT_MESSAGES messages, questions and answers in turn."""
    rnd = random.Random(5000)
    messages = []
    for i in range(BIG_CHAT_MESSAGES // 2):
        messages.append({"role": "user", "content": rnd.choice(_QUESTIONS)})
        parts = ["## Отговор %d" % (i + 1), " ".join(_sentence(rnd) for _ in range(2))]
        if rnd.random() < 0.5:
            parts.append("\n".join("%d. %s" % (k, _sentence(rnd)) for k in range(1, 4)))
        parts.append("Основание: (%s, чл. %d)." % (BIG_LAW_SHORT, rnd.randint(1, 400)))
        messages.append({"role": "assistant", "content": "\n\n".join(parts)})
    return {"token": BIG_CHAT_TOKEN, "title": "Дълъг разговор за общинските услуги",
            "hours_ago": 2200, "messages": messages}
