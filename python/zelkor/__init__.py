"""placeholder"""
from ._zelkor import *  # noqa
