-- What the local auth server keeps beside auth.users: sessions, their refresh
-- tokens, PKCE flow states and the one-time tokens of e-mailed links. A hosted
-- project's auth service owns its own versions of these tables, so each one is
-- created only when absent and the file changes nothing there. No request role
-- is granted anything here: only the server reads these tables.

do $$
begin
  if to_regclass('auth.sessions') is null then
    create table auth.sessions (
      id uuid not null primary key default gen_random_uuid(),
      user_id uuid not null references auth.users (id) on delete cascade,
      -- how the session began: the "amr" method of its access tokens
      amr_method text not null,
      created_at timestamptz not null default now(),
      updated_at timestamptz not null default now(),
      refreshed_at timestamptz
    );
    create index sessions_user_id_idx on auth.sessions (user_id);
  end if;

  if to_regclass('auth.refresh_tokens') is null then
    -- Single use: a refresh revokes the token and issues its child.
    create table auth.refresh_tokens (
      id bigserial primary key,
      -- SHA-256 of the token (hex); the token itself is never stored
      token_digest text not null unique,
      user_id uuid not null references auth.users (id) on delete cascade,
      session_id uuid not null references auth.sessions (id) on delete cascade,
      parent_id bigint,
      revoked boolean not null default false,
      revoked_at timestamptz,
      created_at timestamptz not null default now()
    );
    create index refresh_tokens_session_id_idx on auth.refresh_tokens (session_id);
  end if;

  if to_regclass('auth.flow_state') is null then
    -- A PKCE sign-up or recovery: the challenge sent with the request and the
    -- code handed out once the e-mailed link was followed.
    create table auth.flow_state (
      id uuid not null primary key default gen_random_uuid(),
      user_id uuid not null references auth.users (id) on delete cascade,
      auth_code text not null unique,
      code_challenge text not null,
      code_challenge_method text not null check (code_challenge_method in ('s256', 'plain')),
      -- email/signup | recovery
      authentication_method text not null,
      created_at timestamptz not null default now(),
      auth_code_issued_at timestamptz
    );
  end if;

  if to_regclass('auth.one_time_tokens') is null then
    -- The token of the newest link of each kind per user; a new link replaces it.
    create table auth.one_time_tokens (
      id uuid not null primary key default gen_random_uuid(),
      user_id uuid not null references auth.users (id) on delete cascade,
      token_type text not null check (token_type in ('confirmation_token', 'recovery_token')),
      -- SHA-256 of the token hash carried by the link (hex)
      token_digest text not null unique,
      flow_state_id uuid references auth.flow_state (id) on delete cascade,
      -- the address the link was sent to
      relates_to text not null,
      created_at timestamptz not null default now(),
      unique (user_id, token_type)
    );
  end if;
end
$$;
