"""Seed data of the stand-in service: demo accounts, conversations, documents, laws, court acts."""

import copy
import secrets

PASSWORD = "demo1234"


def new_captcha_text():
    return "".join(secrets.choice("23456789") for _ in range(5))


USERS = {
    "demo@vandrilex.test": {"password": PASSWORD, "username": "demo", "needs_code": False,
                            "agreement_required": False},
    "code@vandrilex.test": {"password": PASSWORD, "username": "code", "needs_code": True,
                            "agreement_required": False},
    "consent@vandrilex.test": {"password": PASSWORD, "username": "consent", "needs_code": False,
                               "agreement_required": True},
}


def build():
    return {
        "users": copy.deepcopy(USERS),
        "chats": [],
        "documents": [],
        "scans": {},
        "reports": [],
        "fills": [],
    }
