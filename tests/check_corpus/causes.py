"""What a finding of tessmend-check must say to name a cause: a regular expression over the
finding's text for each category of cause. A finding names a cause when its text matches the
category's expression and holds "line N" for the cause's line (for the categories in WHOLE_FILE,
the expression alone). Update the expressions when the check's texts change.
"""

CAUSES = {
    # what the scan takes a corner code's text from
    "subclass": r"group 100\b|subclass",
    "handle": r"handle|group (5|105|330|360)\b",
    "extension-dictionary": r"extension dictionary|group 102\b",
    "layer": r"layer|group 8\b",
    "colour": r"colou?r|group (62|420)\b",
    "xdata": r"XDATA|extended data|group 10[0-7]\d\b",
    "text": r"text|group 1\b",
    "corner-group": r"group [123][0-3]\b|code [123][0-3] at line",
    "other-group": r"group \d+\b",
    # a face the scan takes that the drawing does not mean, or takes at the wrong place
    "stray-3dface": r"3DFACE text",
    "run-over": r"previous pair|runs? over|ran over|out of step|shift",
    "block": r"block",
    "insert": r"INSERT",
    "paper-space": r"paper space",
    # a face's own groups
    "missing-code": r"missing",
    "corner-twice": r"twice|more than once|duplicat|again",
    "order": r"stands before|out of order",
    "code-blank": r"blank",
    # the whole file
    "binary": r"binary",
    "cr-only": r"\bCR\b|carriage return",
}

WHOLE_FILE = ("binary", "cr-only")

# The group codes whose code or value line the scan may take a corner code's text from, by the
# category a finding must name.
GROUP_CATEGORIES = (
    ((100,), "subclass"),
    ((5, 105, 320, 330, 340, 350, 360, 390), "handle"),
    ((102,), "extension-dictionary"),
    ((8,), "layer"),
    ((62, 420, 430, 440), "colour"),
    (tuple(range(1000, 1072)), "xdata"),
    ((1, 2, 3, 7), "text"),
)


def group_category(code):
    """The category of a cause in a group with `code` that is not a corner of the face read."""
    for codes, category in GROUP_CATEGORIES:
        if code in codes:
            return category
    return "other-group"
